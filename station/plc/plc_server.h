#pragma once
// CPlcServer: the station's Modbus TCP server for the cell's PLC, over
// libmodbus. It listens where it is told, takes up to kPlcMaxConnections
// connections at once and answers each request from CPlcHandshake: reads and
// writes of holding registers as the handshake allows, an exception for
// anything else. A connection that drops, or sends what is no Modbus
// request, is closed; the handshake keeps its state for the next one.
//
// Threads: Start() starts one serving thread, which alone uses the libmodbus
// context and the sockets (one poll() over the listening socket, the
// connections and a wake signal, so Stop() never waits on a client). Start,
// Port and Stop from the owner's thread. The handshake must outlive the
// server.

#include <cstdint>
#include <string>
#include <thread>

#include "link/wake_signal.h"
#include "station/plc/plc_address.h"
#include "station/plc/plc_handshake.h"

// A cell has one PLC; a few more connections leave room for a panel or an
// engineer's tool beside it.
inline constexpr int kPlcMaxConnections = 8;

class CPlcServer {
public:
    CPlcServer(CPlcHandshake& handshake, PlcAddress where);
    ~CPlcServer();
    CPlcServer(const CPlcServer&) = delete;
    CPlcServer& operator=(const CPlcServer&) = delete;

    // Listens and starts serving; false with `error` when the address can't
    // be listened on (in use, not this machine's).
    bool Start(std::string& error);
    // The port listened on (the system's choice for port 0), after Start.
    std::uint16_t Port() const { return m_port; }
    void Stop();

private:
    void Serve();

    CPlcHandshake& m_handshake;
    const PlcAddress m_where;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    CWakeSignal m_stop;
    std::thread m_thread;
};
