#pragma once
// CPlcHandshake: the register map a cell's PLC reads and writes, and the
// START / BUSY / result / ACK handshake of each fixture slot behind it.
// No sockets: CPlcServer feeds it the PLC's requests, the slots' stations
// take their STARTs from it and post their results to it.
//
// Holding registers; slot k (0-based) owns the block at 100 * k:
//   base+0  command, PLC: 0 none, 1 START, 2 ACK
//   base+1  state, station: 0 READY, 1 BUSY, 2 PASS, 3 FAIL, 4 NOT_READY
//   base+2  reason number (plc_reasons.h), 0 for none
//   base+3  units finished in the slot since the handshake was made, wrapping
//   base+4 .. base+11  the box's serial, ASCII, two characters a register,
//           high byte first, padded with 0 (a longer serial is cut at 16)
//   9000    the station's heartbeat, counting up once a second
//   9001    the PLC's heartbeat, which the PLC counts up
// Every other address is outside the map (exception 2), as is a write to a
// register the station writes.
//
// The handshake. START is taken only while the slot shows READY: the state
// turns BUSY within the same request, so a PLC that reads the state after
// its START was answered never sees READY again for that START, and a START
// repeated while BUSY, or while a result waits for its ACK, answers
// exception 4 and changes nothing (a unit never starts twice on one START).
// The slot's station takes the START (WaitForStart), runs the unit, commits
// its record and then posts the result (PostResult), which stays until the
// PLC's ACK, however often the PLC's connection drops meanwhile. ACK with no
// result shown changes nothing (a repeated ACK is harmless), but while BUSY
// it answers exception 4.
//
// NOT_READY. A slot shows NOT_READY while something holds it (PlcHold: no
// station runs on it, the store stopped the line, its port is gone) and no
// unit or result is under way, and every slot shows it while the PLC's
// heartbeat is stale: unchanged for longer than the watchdog, or never seen
// to change since the handshake was made. A START then answers exception 4.
// A unit under way finishes, and its result shows once the heartbeat moves
// again.
//
// Threads: any. One mutex guards the registers; it is never held while
// waiting. Each slot has a wake signal raised by START and ACK, which its
// station's waits poll beside their stop signal.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/wake_signal.h"
#include "station/plc/plc_request.h"

inline constexpr int kPlcSlotBlock = 100;
inline constexpr int kPlcCommand = 0;
inline constexpr int kPlcState = 1;
inline constexpr int kPlcReason = 2;
inline constexpr int kPlcFinished = 3;
inline constexpr int kPlcSerial = 4;
inline constexpr int kPlcSerialRegisters = 8;
inline constexpr int kPlcSlotRegisters = kPlcSerial + kPlcSerialRegisters;
inline constexpr int kPlcHeartbeat = 9000;
inline constexpr int kPlcPlcHeartbeat = 9001;
// The slots' blocks end below the heartbeats.
inline constexpr std::size_t kPlcMaxSlots = kPlcHeartbeat / kPlcSlotBlock;

inline constexpr std::uint16_t kPlcCommandNone = 0;
inline constexpr std::uint16_t kPlcCommandStart = 1;
inline constexpr std::uint16_t kPlcCommandAck = 2;

enum class PlcState : std::uint16_t { Ready = 0, Busy = 1, Pass = 2, Fail = 3, NotReady = 4 };

// What keeps a slot from taking a unit, besides the watchdog; a slot may be
// held for several at once.
enum PlcHold : unsigned {
    kPlcHoldNoStation = 1u << 0,  // no station runs on the slot (none yet, or stopped)
    kPlcHoldStore = 1u << 1,      // the records store stopped the line
    kPlcHoldPort = 1u << 2,       // the slot's port is gone
    kPlcHoldNoPerson = 1u << 3,   // a roster is used and nobody fit for the recipe is logged in
};

constexpr std::chrono::milliseconds kPlcDefaultWatchdog{5000};
// The longest watchdog a front end takes, in seconds: an hour without a
// heartbeat is no watchdog at all.
inline constexpr int kPlcMaxWatchdogSeconds = 3600;

// What a front end shows of the handshake.
struct PlcView {
    int connections = 0;
    bool heartbeatSeen = false;              // the PLC's heartbeat ever changed
    std::chrono::milliseconds heartbeatAge;  // since it last changed, when seen
    bool watchdogExpired = true;
    std::vector<PlcState> slotStates;  // (not `slots`, a macro in Qt code)
};

class CPlcHandshake {
public:
    CPlcHandshake(std::size_t slotCount, std::chrono::milliseconds watchdog);
    CPlcHandshake(const CPlcHandshake&) = delete;
    CPlcHandshake& operator=(const CPlcHandshake&) = delete;

    std::size_t SlotCount() const { return m_slots.size(); }

    // The PLC's side (the server's thread): 0 with the registers read into
    // `read`, or the exception to answer.
    std::uint8_t Apply(const PlcRequest& request, std::vector<std::uint16_t>& read);
    void SetConnections(int connections);

    // The station's side, slot by slot.
    void SetHold(std::size_t slot, PlcHold hold, bool held);
    enum class StartWait { Started, TimedOut, Stopped };
    // Takes the slot's START when one came, else waits up to timeoutMs for
    // one or for `stop`.
    StartWait WaitForStart(std::size_t slot, const CWakeSignal& stop, int timeoutMs);
    // Shows the unit's result until the PLC's ACK; the reason by its code.
    void PostResult(std::size_t slot, bool passed, const std::string& reasonCode,
                    const std::string& serial);
    // Waits until no result waits for its ACK; false when stopped first.
    bool WaitForAck(std::size_t slot, const CWakeSignal& stop);

    PlcView View() const;
    // The state the PLC reads for the slot now.
    PlcState StateOf(std::size_t slot) const;

private:
    enum class Phase { Idle, Started, Running, Result };
    struct Slot {
        std::uint16_t command = kPlcCommandNone;  // as the PLC last wrote it
        Phase phase = Phase::Idle;
        bool passed = false;
        std::uint16_t reason = 0;
        std::uint16_t finished = 0;
        std::array<std::uint16_t, kPlcSerialRegisters> serial{};
        unsigned holds = kPlcHoldNoStation;
        std::unique_ptr<CWakeSignal> wake = std::make_unique<CWakeSignal>();
    };
    using Clock = std::chrono::steady_clock;

    bool Readable(int address) const;
    bool Writable(int address) const;
    bool ExpiredLocked(Clock::time_point now) const;
    PlcState StateLocked(const Slot& slot, Clock::time_point now) const;
    std::uint16_t RegisterLocked(int address, Clock::time_point now) const;
    std::uint8_t WriteLocked(int address, std::uint16_t value, Clock::time_point now);
    // Polls the slot's wake signal and `stop`; false when stopped.
    bool Sleep(Slot& slot, const CWakeSignal& stop, int timeoutMs);

    const std::chrono::milliseconds m_watchdog;
    const Clock::time_point m_made = Clock::now();
    mutable std::mutex m_mutex;
    std::vector<Slot> m_slots;
    std::uint16_t m_plcBeat = 0;
    bool m_beatSeen = false;
    Clock::time_point m_beatAt;
    int m_connections = 0;
};
