#include "station/plc/plc_handshake.h"

#include <poll.h>

#include <algorithm>

#include "station/plc/plc_reasons.h"

CPlcHandshake::CPlcHandshake(std::size_t slotCount, std::chrono::milliseconds watchdog)
    : m_watchdog(watchdog), m_slots(std::min(slotCount, kPlcMaxSlots)) {}

bool CPlcHandshake::Readable(int address) const {
    if (address == kPlcHeartbeat || address == kPlcPlcHeartbeat)
        return true;
    return address >= 0 && address / kPlcSlotBlock < static_cast<int>(m_slots.size()) &&
           address % kPlcSlotBlock < kPlcSlotRegisters;
}

bool CPlcHandshake::Writable(int address) const {
    if (address == kPlcPlcHeartbeat)
        return true;
    return address >= 0 && address / kPlcSlotBlock < static_cast<int>(m_slots.size()) &&
           address % kPlcSlotBlock == kPlcCommand;
}

bool CPlcHandshake::ExpiredLocked(Clock::time_point now) const {
    return !m_beatSeen || now - m_beatAt > m_watchdog;
}

PlcState CPlcHandshake::StateLocked(const Slot& slot, Clock::time_point now) const {
    if (ExpiredLocked(now))
        return PlcState::NotReady;
    switch (slot.phase) {
        case Phase::Started:
        case Phase::Running:
            return PlcState::Busy;
        case Phase::Result:
            return slot.passed ? PlcState::Pass : PlcState::Fail;
        case Phase::Idle:
            break;
    }
    return slot.holds != 0 ? PlcState::NotReady : PlcState::Ready;
}

std::uint16_t CPlcHandshake::RegisterLocked(int address, Clock::time_point now) const {
    if (address == kPlcHeartbeat) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - m_made);
        return static_cast<std::uint16_t>(seconds.count());
    }
    if (address == kPlcPlcHeartbeat)
        return m_plcBeat;
    const Slot& slot = m_slots[static_cast<std::size_t>(address / kPlcSlotBlock)];
    const int offset = address % kPlcSlotBlock;
    // The result's registers are shown with the result only: a stale
    // heartbeat hides it as it hides the state.
    const bool shown =
        StateLocked(slot, now) == PlcState::Pass || StateLocked(slot, now) == PlcState::Fail;
    switch (offset) {
        case kPlcCommand:
            return slot.command;
        case kPlcState:
            return static_cast<std::uint16_t>(StateLocked(slot, now));
        case kPlcReason:
            return shown ? slot.reason : 0;
        case kPlcFinished:
            return slot.finished;
        default:
            return shown ? slot.serial[static_cast<std::size_t>(offset - kPlcSerial)] : 0;
    }
}

std::uint8_t CPlcHandshake::WriteLocked(int address, std::uint16_t value, Clock::time_point now) {
    if (address == kPlcPlcHeartbeat) {
        if (value != m_plcBeat) {
            m_plcBeat = value;
            m_beatSeen = true;
            m_beatAt = now;
        }
        return 0;
    }
    Slot& slot = m_slots[static_cast<std::size_t>(address / kPlcSlotBlock)];
    const PlcState state = StateLocked(slot, now);
    switch (value) {
        case kPlcCommandNone:
            break;
        case kPlcCommandStart:
            if (state != PlcState::Ready)
                return kPlcDeviceFailure;
            slot.phase = Phase::Started;
            slot.wake->Signal();
            break;
        case kPlcCommandAck:
            if (state == PlcState::Busy)
                return kPlcDeviceFailure;
            if (state == PlcState::Pass || state == PlcState::Fail) {
                slot.phase = Phase::Idle;
                slot.reason = 0;
                slot.serial.fill(0);
                slot.wake->Signal();
            }
            break;
        default:
            return kPlcIllegalValue;
    }
    slot.command = value;
    return 0;
}

std::uint8_t CPlcHandshake::Apply(const PlcRequest& request, std::vector<std::uint16_t>& read) {
    read.clear();
    const int first = request.address;
    const int end = first + request.count;
    const bool writing = request.function != kPlcReadRegisters;
    for (int address = first; address < end; ++address) {
        if (!(writing ? Writable(address) : Readable(address)))
            return kPlcIllegalAddress;
    }
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    if (!writing) {
        for (int address = first; address < end; ++address)
            read.push_back(RegisterLocked(address, now));
        return 0;
    }
    // Writable registers lie apart but for none: a write of several is a
    // write of one, so nothing is left half done.
    for (std::size_t i = 0; i < request.values.size(); ++i) {
        if (const std::uint8_t exception =
                WriteLocked(first + static_cast<int>(i), request.values[i], now)) {
            return exception;
        }
    }
    return 0;
}

void CPlcHandshake::SetConnections(int connections) {
    std::lock_guard lock(m_mutex);
    m_connections = connections;
}

void CPlcHandshake::SetHold(std::size_t slot, PlcHold hold, bool held) {
    std::lock_guard lock(m_mutex);
    if (slot >= m_slots.size())
        return;
    Slot& s = m_slots[slot];
    s.holds = held ? (s.holds | hold) : (s.holds & ~static_cast<unsigned>(hold));
    // A station that stops before it took a START never runs it: the START
    // lapses rather than showing BUSY with nobody to run it.
    if (hold == kPlcHoldNoStation && held && s.phase == Phase::Started)
        s.phase = Phase::Idle;
}

bool CPlcHandshake::Sleep(Slot& slot, const CWakeSignal& stop, int timeoutMs) {
    pollfd fds[2] = {{stop.Fd(), POLLIN, 0}, {slot.wake->Fd(), POLLIN, 0}};
    poll(fds, 2, timeoutMs);
    return !stop.IsSignalled();
}

CPlcHandshake::StartWait CPlcHandshake::WaitForStart(std::size_t slot, const CWakeSignal& stop,
                                                     int timeoutMs) {
    if (slot >= m_slots.size())
        return StartWait::Stopped;
    Slot& s = m_slots[slot];
    // Cleared before looking: a START is either seen here or wakes the poll.
    s.wake->Clear();
    {
        std::lock_guard lock(m_mutex);
        if (s.phase == Phase::Started) {
            s.phase = Phase::Running;
            return StartWait::Started;
        }
    }
    if (!Sleep(s, stop, timeoutMs))
        return StartWait::Stopped;
    std::lock_guard lock(m_mutex);
    if (s.phase != Phase::Started)
        return StartWait::TimedOut;
    s.phase = Phase::Running;
    return StartWait::Started;
}

void CPlcHandshake::PostResult(std::size_t slot, bool passed, const std::string& reasonCode,
                               const std::string& serial) {
    std::lock_guard lock(m_mutex);
    if (slot >= m_slots.size())
        return;
    Slot& s = m_slots[slot];
    s.phase = Phase::Result;
    s.passed = passed;
    s.reason = passed ? 0 : PlcReasonNumber(reasonCode);
    s.finished = static_cast<std::uint16_t>(s.finished + 1);
    s.serial.fill(0);
    const std::size_t n = std::min(serial.size(), s.serial.size() * 2);
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<std::uint8_t>(serial[i]);
        s.serial[i / 2] |= static_cast<std::uint16_t>(i % 2 == 0 ? byte << 8 : byte);
    }
}

bool CPlcHandshake::WaitForAck(std::size_t slot, const CWakeSignal& stop) {
    if (slot >= m_slots.size())
        return false;
    Slot& s = m_slots[slot];
    for (;;) {
        s.wake->Clear();
        {
            std::lock_guard lock(m_mutex);
            if (s.phase != Phase::Result)
                return true;
        }
        if (!Sleep(s, stop, -1))
            return false;
    }
}

PlcState CPlcHandshake::StateOf(std::size_t slot) const {
    std::lock_guard lock(m_mutex);
    return slot < m_slots.size() ? StateLocked(m_slots[slot], Clock::now()) : PlcState::NotReady;
}

PlcView CPlcHandshake::View() const {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(m_mutex);
    PlcView view;
    view.connections = m_connections;
    view.heartbeatSeen = m_beatSeen;
    view.heartbeatAge = m_beatSeen
                            ? std::chrono::duration_cast<std::chrono::milliseconds>(now - m_beatAt)
                            : std::chrono::milliseconds(0);
    view.watchdogExpired = ExpiredLocked(now);
    for (const Slot& slot : m_slots)
        view.slotStates.push_back(StateLocked(slot, now));
    return view;
}
