#pragma once
// The cell's PLC, played by libmodbus's own client over TCP: raw requests
// (so a test can send what a careful client would refuse to), the usual
// reads and writes, and a heartbeat counted up on a connection of its own.

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "station/plc/plc_handshake.h"

class CPlcClient {
public:
    explicit CPlcClient(std::uint16_t port) : m_ctx(modbus_new_tcp("127.0.0.1", port)) {
        modbus_set_response_timeout(m_ctx, 5, 0);
        m_connected = modbus_connect(m_ctx) == 0;
    }
    ~CPlcClient() {
        modbus_close(m_ctx);
        modbus_free(m_ctx);
    }
    CPlcClient(const CPlcClient&) = delete;
    CPlcClient& operator=(const CPlcClient&) = delete;

    bool Connected() const { return m_connected; }

    // The exception the station answered `pdu` with (function code and
    // data), 0 for a normal answer, -1 when none came.
    int Raw(const std::vector<std::uint8_t>& pdu) {
        std::vector<std::uint8_t> request = {0xFF};
        request.insert(request.end(), pdu.begin(), pdu.end());
        if (modbus_send_raw_request(m_ctx, request.data(), static_cast<int>(request.size())) < 0)
            return -1;
        std::uint8_t reply[MODBUS_TCP_MAX_ADU_LENGTH];
        const int n = modbus_receive_confirmation(m_ctx, reply);
        // MBAP header (7 bytes, the unit included), then the function.
        if (n < 9)
            return -1;
        return (reply[7] & 0x80) != 0 ? reply[8] : 0;
    }

    // 0, the exception, or -1 when the request failed otherwise.
    int Write(int address, std::uint16_t value) {
        return modbus_write_register(m_ctx, address, value) == 1 ? 0 : Exception();
    }
    std::optional<std::vector<std::uint16_t>> Read(int address, int count) {
        std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
        if (modbus_read_registers(m_ctx, address, count, values.data()) != count)
            return std::nullopt;
        return values;
    }
    std::optional<PlcState> State(std::size_t slot) {
        const auto value = Read(static_cast<int>(slot) * kPlcSlotBlock + kPlcState, 1);
        if (!value)
            return std::nullopt;
        return static_cast<PlcState>(value->front());
    }
    // Polls the slot's state until it is `state`.
    bool WaitForState(std::size_t slot, PlcState state,
                      std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (State(slot) == state)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    int Command(std::size_t slot, std::uint16_t command) {
        return Write(static_cast<int>(slot) * kPlcSlotBlock + kPlcCommand, command);
    }

private:
    static int Exception() {
        const int code = errno - MODBUS_ENOBASE;
        return code >= 1 && code <= 11 ? code : -1;
    }

    modbus_t* m_ctx;
    bool m_connected = false;
};

// The PLC's heartbeat, counted up every few milliseconds until stopped.
class CPlcHeartbeat {
public:
    explicit CPlcHeartbeat(std::uint16_t port) : m_client(port) {
        m_thread = std::thread([this] {
            std::uint16_t beat = 0;
            while (!m_stop) {
                m_client.Write(kPlcPlcHeartbeat, ++beat);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~CPlcHeartbeat() {
        m_stop = true;
        m_thread.join();
    }
    CPlcHeartbeat(const CPlcHeartbeat&) = delete;
    CPlcHeartbeat& operator=(const CPlcHeartbeat&) = delete;

private:
    CPlcClient m_client;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The serial registers as the text they hold.
inline std::string PlcSerialText(const std::vector<std::uint16_t>& registers) {
    std::string text;
    for (const std::uint16_t r : registers) {
        for (const int shift : {8, 0}) {
            const char c = static_cast<char>((r >> shift) & 0xFF);
            if (c != '\0')
                text += c;
        }
    }
    return text;
}
