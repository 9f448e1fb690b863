#pragma once
// CPlcCell: what a front end starts for a station in a cell, the handshake
// of its slots and the server the PLC reaches it through. It outlives the
// stations that point at its handshake (StationOptions::plc) and serves
// across their restarts (a recipe switch): a slot without a station shows
// NOT_READY meanwhile.
//
// Threads: as CPlcServer (one serving thread); Handshake() from any thread.

#include <chrono>
#include <memory>
#include <string>

#include "station/plc/plc_address.h"
#include "station/plc/plc_handshake.h"
#include "station/plc/plc_server.h"

class CPlcCell {
public:
    // Serving on `where` for `slotCount` slots; nullptr with `error` when
    // it can't listen there.
    static std::unique_ptr<CPlcCell> Open(const PlcAddress& where, std::size_t slotCount,
                                          std::chrono::milliseconds watchdog, std::string& error);

    CPlcHandshake& Handshake() { return m_handshake; }
    const CPlcHandshake& Handshake() const { return m_handshake; }
    // Where it listens, the port as the system gave it for port 0.
    PlcAddress Where() const { return {m_where.address, m_server.Port()}; }
    std::chrono::milliseconds Watchdog() const { return m_watchdog; }

private:
    CPlcCell(const PlcAddress& where, std::size_t slotCount, std::chrono::milliseconds watchdog)
        : m_where(where),
          m_watchdog(watchdog),
          m_handshake(slotCount, watchdog),
          m_server(m_handshake, where) {}

    const PlcAddress m_where;
    const std::chrono::milliseconds m_watchdog;
    CPlcHandshake m_handshake;
    CPlcServer m_server;  // after the handshake it serves, so it stops first
};
