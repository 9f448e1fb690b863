#include "station/plc/plc_server.h"

#include <modbus/modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A request's bytes arrive together; one held back this long is no request.
constexpr std::uint32_t kByteTimeoutUs = 100'000;

// Answers one request on the context's socket; false when the connection is
// to be closed.
bool Answer(modbus_t* ctx, modbus_mapping_t* map, CPlcHandshake& handshake) {
    std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    const int length = modbus_receive(ctx, query);
    if (length < 0)
        return false;
    const int header = modbus_get_header_length(ctx);
    if (length <= header)
        return true;  // nothing for this server
    PlcRequest request;
    std::uint8_t exception =
        DecodePlcRequest(query + header, static_cast<std::size_t>(length - header), request);
    std::vector<std::uint16_t> read;
    if (exception == 0)
        exception = handshake.Apply(request, read);
    if (exception != 0)
        return modbus_reply_exception(ctx, query, exception) >= 0;
    // The handshake checked the addresses: they lie inside the mapping.
    for (std::size_t i = 0; i < read.size(); ++i)
        map->tab_registers[request.address + i] = read[i];
    return modbus_reply(ctx, query, length, map) >= 0;
}

}  // namespace

CPlcServer::CPlcServer(CPlcHandshake& handshake, PlcAddress where)
    : m_handshake(handshake), m_where(std::move(where)) {}

CPlcServer::~CPlcServer() {
    Stop();
}

bool CPlcServer::Start(std::string& error) {
    if (m_thread.joinable()) {
        error = "the PLC server runs already";
        return false;
    }
    modbus_t* probe = modbus_new_tcp(m_where.address.c_str(), m_where.port);
    if (probe == nullptr) {
        error = "cannot listen for the PLC on " + PlcAddressText(m_where) + ": " +
                modbus_strerror(errno);
        return false;
    }
    m_listenFd = modbus_tcp_listen(probe, kPlcMaxConnections);
    const int listenErrno = errno;
    modbus_free(probe);
    if (m_listenFd < 0) {
        error = "cannot listen for the PLC on " + PlcAddressText(m_where) + ": " +
                std::strerror(listenErrno);
        return false;
    }
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&bound), &size);
    m_port = ntohs(bound.sin_port);
    m_stop.Clear();
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void CPlcServer::Stop() {
    m_stop.Signal();
    if (m_thread.joinable())
        m_thread.join();
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
}

void CPlcServer::Serve() {
    modbus_t* ctx = modbus_new_tcp(m_where.address.c_str(), m_where.port);
    modbus_mapping_t* map = modbus_mapping_new(0, 0, kPlcPlcHeartbeat + 1, 0);
    if (ctx == nullptr || map == nullptr) {
        modbus_mapping_free(map);
        modbus_free(ctx);
        return;
    }
    modbus_set_byte_timeout(ctx, 0, kByteTimeoutUs);
    std::vector<int> clients;
    const auto drop = [&](std::size_t i) {
        close(clients[i]);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
        m_handshake.SetConnections(static_cast<int>(clients.size()));
    };
    for (;;) {
        std::vector<pollfd> fds = {{m_stop.Fd(), POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        for (const int fd : clients)
            fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            break;
        if (fds[0].revents != 0)
            break;
        // Later connections first, so dropping one leaves the indexes of
        // those still to look at as they were.
        for (std::size_t i = clients.size(); i-- > 0;) {
            if (fds[i + 2].revents == 0)
                continue;
            modbus_set_socket(ctx, clients[i]);
            if (!Answer(ctx, map, m_handshake))
                drop(i);
        }
        if (fds[1].revents != 0) {
            int listenFd = m_listenFd;
            const int fd = modbus_tcp_accept(ctx, &listenFd);
            if (fd >= 0 && clients.size() >= static_cast<std::size_t>(kPlcMaxConnections)) {
                close(fd);
            } else if (fd >= 0) {
                clients.push_back(fd);
                m_handshake.SetConnections(static_cast<int>(clients.size()));
            }
        }
    }
    while (!clients.empty())
        drop(clients.size() - 1);
    modbus_set_socket(ctx, -1);
    modbus_mapping_free(map);
    modbus_free(ctx);
}
