// The PLC's register map and handshake, over the station's Modbus TCP server
// and libmodbus's own client; the station's side is played by the test
// through CPlcHandshake, so each case sets up exactly the state it needs.

#include "station/plc/plc_handshake.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "station/plc/plc_address.h"
#include "station/plc/plc_reasons.h"
#include "station/plc/plc_server.h"
#include "tests/station/plc_client.h"

namespace {

using std::chrono::milliseconds;

// A handshake of four slots, served on a free port, with a client connected
// and a station on every slot.
struct CPlcRig {
    explicit CPlcRig(milliseconds watchdog = kPlcDefaultWatchdog) : handshake(4, watchdog) {
        std::string error;
        EXPECT_TRUE(server.Start(error)) << error;
        client = std::make_unique<CPlcClient>(server.Port());
        EXPECT_TRUE(client->Connected());
        for (std::size_t slot = 0; slot < handshake.SlotCount(); ++slot)
            handshake.SetHold(slot, kPlcHoldNoStation, false);
    }
    // One step of the PLC's heartbeat.
    void Beat() { EXPECT_EQ(client->Write(kPlcPlcHeartbeat, ++beat), 0); }
    // START taken by the slot's station.
    void Start(std::size_t slot) {
        ASSERT_EQ(client->Command(slot, kPlcCommandStart), 0);
        ASSERT_EQ(handshake.WaitForStart(slot, stop, 0), CPlcHandshake::StartWait::Started);
    }

    CPlcHandshake handshake;
    CPlcServer server{handshake, PlcAddress{kPlcDefaultAddress, 0}};
    std::unique_ptr<CPlcClient> client;
    CWakeSignal stop;
    std::uint16_t beat = 0;
};

enum class Before { Ready, Busy, Passed, Failed, Held };

TEST(PlcHandshakeTest, AnswersEachRequestAsTheRegisterMapSays) {
    struct Case {
        const char* name;
        Before before;
        std::vector<std::uint8_t> pdu;
        int exception;   // 0: a normal answer
        PlcState after;  // slot 0's state then
    };
    const Case cases[] = {
        {"read a slot's block", Before::Ready, {3, 0, 0, 0, 12}, 0, PlcState::Ready},
        {"read past a block's end", Before::Ready, {3, 0, 0, 0, 13}, 2, PlcState::Ready},
        {"read the last slot's block", Before::Ready, {3, 0x01, 0x2C, 0, 12}, 0, PlcState::Ready},
        {"read a fifth slot of four", Before::Ready, {3, 0x01, 0x90, 0, 1}, 2, PlcState::Ready},
        {"read both heartbeats", Before::Ready, {3, 0x23, 0x28, 0, 2}, 0, PlcState::Ready},
        {"read below the heartbeats", Before::Ready, {3, 0x23, 0x27, 0, 2}, 2, PlcState::Ready},
        {"read above the heartbeats", Before::Ready, {3, 0x23, 0x29, 0, 2}, 2, PlcState::Ready},
        {"read at the top of the range", Before::Ready, {3, 0xFF, 0xFF, 0, 1}, 2, PlcState::Ready},
        {"read no register", Before::Ready, {3, 0, 0, 0, 0}, 3, PlcState::Ready},
        {"read 126 registers", Before::Ready, {3, 0, 0, 0, 126}, 3, PlcState::Ready},
        {"read coils", Before::Ready, {1, 0, 0, 0, 1}, 1, PlcState::Ready},
        {"read input registers", Before::Ready, {4, 0, 0, 0, 1}, 1, PlcState::Ready},
        {"write the state", Before::Ready, {6, 0, 1, 0, 0}, 2, PlcState::Ready},
        {"write a result as the PLC", Before::Busy, {6, 0, 1, 0, 2}, 2, PlcState::Busy},
        {"write another slot's reason", Before::Ready, {6, 0, 102, 0, 0}, 2, PlcState::Ready},
        {"write the station's heartbeat", Before::Ready, {6, 0x23, 0x28, 0, 1}, 2, PlcState::Ready},
        {"write past the block", Before::Ready, {6, 0, 12, 0, 1}, 2, PlcState::Ready},
        {"write command and state at once",
         Before::Ready,
         {16, 0, 0, 0, 2, 4, 0, 1, 0, 0},
         2,
         PlcState::Ready},
        {"write an unknown command", Before::Ready, {6, 0, 0, 0, 3}, 3, PlcState::Ready},
        {"write with a wrong byte count",
         Before::Ready,
         {16, 0, 0, 0, 1, 4, 0, 1, 0, 0},
         3,
         PlcState::Ready},
        {"START when ready", Before::Ready, {6, 0, 0, 0, 1}, 0, PlcState::Busy},
        {"START by writing several", Before::Ready, {16, 0, 0, 0, 1, 2, 0, 1}, 0, PlcState::Busy},
        {"START while busy", Before::Busy, {6, 0, 0, 0, 1}, 4, PlcState::Busy},
        {"START while a pass waits", Before::Passed, {6, 0, 0, 0, 1}, 4, PlcState::Pass},
        {"START while a failure waits", Before::Failed, {6, 0, 0, 0, 1}, 4, PlcState::Fail},
        {"START while held", Before::Held, {6, 0, 0, 0, 1}, 4, PlcState::NotReady},
        {"START on another slot", Before::Busy, {6, 0, 100, 0, 1}, 0, PlcState::Busy},
        {"ACK while busy", Before::Busy, {6, 0, 0, 0, 2}, 4, PlcState::Busy},
        {"ACK a pass", Before::Passed, {6, 0, 0, 0, 2}, 0, PlcState::Ready},
        {"ACK a failure", Before::Failed, {6, 0, 0, 0, 2}, 0, PlcState::Ready},
        {"ACK again", Before::Ready, {6, 0, 0, 0, 2}, 0, PlcState::Ready},
        {"no command over a result", Before::Passed, {6, 0, 0, 0, 0}, 0, PlcState::Pass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlcRig rig;
        rig.Beat();
        switch (c.before) {
            case Before::Ready:
                break;
            case Before::Busy:
                rig.Start(0);
                break;
            case Before::Passed:
            case Before::Failed:
                rig.Start(0);
                rig.handshake.PostResult(0, c.before == Before::Passed,
                                         c.before == Before::Passed ? "" : kReasonNoReply, "S1");
                break;
            case Before::Held:
                rig.handshake.SetHold(0, kPlcHoldPort, true);
                break;
        }
        EXPECT_EQ(rig.client->Raw(c.pdu), c.exception);
        EXPECT_EQ(rig.client->State(0), c.after);
    }
}

TEST(PlcHandshakeTest, ShowsTheResultUntilAck) {
    CPlcRig rig;
    rig.Beat();
    rig.Start(1);
    rig.handshake.PostResult(1, false, kReasonAlreadyPassed, "1234AB005E01");
    auto block = rig.client->Read(100, kPlcSlotRegisters);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[kPlcState], static_cast<std::uint16_t>(PlcState::Fail));
    EXPECT_EQ((*block)[kPlcReason], 9);
    EXPECT_EQ((*block)[kPlcFinished], 1);
    EXPECT_EQ((*block)[kPlcSerial], 0x3132);  // "12", high byte first
    EXPECT_EQ(PlcSerialText({block->begin() + kPlcSerial, block->end()}), "1234AB005E01");
    // The slot beside it is untouched.
    EXPECT_EQ(rig.client->Read(0, kPlcSlotRegisters),
              std::vector<std::uint16_t>(kPlcSlotRegisters, 0));

    ASSERT_EQ(rig.client->Command(1, kPlcCommandAck), 0);
    block = rig.client->Read(100, kPlcSlotRegisters);
    ASSERT_TRUE(block);
    EXPECT_EQ((*block)[kPlcCommand], kPlcCommandAck);
    EXPECT_EQ((*block)[kPlcState], static_cast<std::uint16_t>(PlcState::Ready));
    EXPECT_EQ((*block)[kPlcReason], 0);
    EXPECT_EQ((*block)[kPlcFinished], 1);
    EXPECT_EQ(PlcSerialText({block->begin() + kPlcSerial, block->end()}), "");
}

TEST(PlcHandshakeTest, WritesTheSerialIntoEightRegisters) {
    struct Case {
        std::string serial;
        std::vector<std::uint16_t> registers;
    };
    const Case cases[] = {
        {"ABC", {0x4142, 0x4300, 0, 0, 0, 0, 0, 0}},
        {"0123456789ABCDEF", {0x3031, 0x3233, 0x3435, 0x3637, 0x3839, 0x4142, 0x4344, 0x4546}},
        // Longer than the registers hold: cut at sixteen.
        {"0123456789ABCDEFG", {0x3031, 0x3233, 0x3435, 0x3637, 0x3839, 0x4142, 0x4344, 0x4546}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        CPlcRig rig;
        rig.Beat();
        rig.Start(0);
        rig.handshake.PostResult(0, true, "", c.serial);
        EXPECT_EQ(rig.client->Read(kPlcSerial, kPlcSerialRegisters), c.registers);
        EXPECT_EQ(rig.client->Read(kPlcReason, 1), std::vector<std::uint16_t>{0});
    }
}

TEST(PlcHandshakeTest, FinishedCountWraps) {
    CPlcRig rig;
    rig.Beat();
    for (int i = 0; i < 65536; ++i)
        rig.handshake.PostResult(2, true, "", "S");
    EXPECT_EQ(rig.client->Read(200 + kPlcFinished, 1), std::vector<std::uint16_t>{0});
    rig.handshake.PostResult(2, true, "", "S");
    EXPECT_EQ(rig.client->Read(200 + kPlcFinished, 1), std::vector<std::uint16_t>{1});
}

// A START the station never took lapses when its station stops: nothing
// shows BUSY with nobody to run it, and a START after a restart runs once.
TEST(PlcHandshakeTest, StartLapsesWhenTheStationStops) {
    CPlcRig rig;
    rig.Beat();
    ASSERT_EQ(rig.client->Command(0, kPlcCommandStart), 0);
    EXPECT_EQ(rig.client->State(0), PlcState::Busy);
    rig.handshake.SetHold(0, kPlcHoldNoStation, true);
    EXPECT_EQ(rig.client->State(0), PlcState::NotReady);
    rig.handshake.SetHold(0, kPlcHoldNoStation, false);
    EXPECT_EQ(rig.handshake.WaitForStart(0, rig.stop, 0), CPlcHandshake::StartWait::TimedOut);
    rig.Start(0);
    EXPECT_EQ(rig.handshake.WaitForStart(0, rig.stop, 0), CPlcHandshake::StartWait::TimedOut);
}

TEST(PlcHandshakeTest, StaleHeartbeatHoldsEverySlot) {
    CPlcRig rig(milliseconds(300));
    // Never seen to count: nothing starts.
    EXPECT_EQ(rig.client->State(0), PlcState::NotReady);
    EXPECT_EQ(rig.client->Command(0, kPlcCommandStart), 4);
    EXPECT_FALSE(rig.handshake.View().heartbeatSeen);
    // The same value again is no beat.
    EXPECT_EQ(rig.client->Write(kPlcPlcHeartbeat, 0), 0);
    EXPECT_EQ(rig.client->State(0), PlcState::NotReady);

    rig.Beat();
    EXPECT_EQ(rig.client->State(0), PlcState::Ready);
    rig.Start(3);
    rig.handshake.PostResult(3, false, kReasonNoBox, "S3");

    // The PLC stops counting: every slot, the one with a result too.
    ASSERT_TRUE(rig.client->WaitForState(0, PlcState::NotReady));
    EXPECT_TRUE(rig.handshake.View().watchdogExpired);
    for (std::size_t slot = 0; slot < 4; ++slot)
        EXPECT_EQ(rig.client->State(slot), PlcState::NotReady) << slot;
    EXPECT_EQ(rig.client->Read(300 + kPlcReason, 1), std::vector<std::uint16_t>{0});
    EXPECT_EQ(rig.client->Command(0, kPlcCommandStart), 4);
    // An ACK for a result the PLC could not see takes nothing away.
    EXPECT_EQ(rig.client->Command(3, kPlcCommandAck), 0);

    rig.Beat();
    EXPECT_EQ(rig.client->State(0), PlcState::Ready);
    EXPECT_EQ(rig.client->State(3), PlcState::Fail);
    EXPECT_EQ(rig.client->Read(300 + kPlcReason, 1), std::vector<std::uint16_t>{1});
}

TEST(PlcHandshakeTest, StationHeartbeatCountsSeconds) {
    CPlcRig rig;
    const auto first = rig.client->Read(kPlcHeartbeat, 1);
    ASSERT_TRUE(first);
    std::optional<std::vector<std::uint16_t>> now;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        std::this_thread::sleep_for(milliseconds(50));
        now = rig.client->Read(kPlcHeartbeat, 1);
    } while (now == first && std::chrono::steady_clock::now() < end);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->front(), static_cast<std::uint16_t>(first->front() + 1));
}

// A PLC program keys on these numbers: none of them may ever change.
TEST(PlcHandshakeTest, ReasonNumbersStayAsReleased) {
    struct Case {
        std::string code;
        std::uint16_t number;
    };
    const Case cases[] = {
        {"", 0},
        {kReasonNoBox, 1},
        {kReasonNoReply, 2},
        {kReasonBoxRefused, 3},
        {kReasonVersionMismatch, 4},
        {kReasonVerifyMismatch, 5},
        {kReasonPackageMismatch, 6},
        {kReasonPortError, 7},
        {kReasonFileError, 8},
        {kReasonAlreadyPassed, 9},
        {kReasonDuplicateSerial, 10},
        {kReasonAborted, 11},
        {kReasonIncompatibleBox, 12},
        {kReasonRecordError, 13},
        {"A_CODE_NOT_IN_THE_TABLE", kPlcReasonOther},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlcReasonNumber(c.code), c.number) << c.code;
}

TEST(PlcAddressTest, ReadsAddressAndPort) {
    struct Case {
        const char* text;
        bool ok;
        const char* address;
        std::uint16_t port;
    };
    const Case cases[] = {
        {"1502", true, "127.0.0.1", 1502},
        {":1502", true, "127.0.0.1", 1502},
        {"0.0.0.0:502", true, "0.0.0.0", 502},
        {"10.20.30.40:65535", true, "10.20.30.40", 65535},
        {"127.0.0.1:0", true, "127.0.0.1", 0},
        {"", false, "", 0},
        {"127.0.0.1:", false, "", 0},
        {"127.0.0.1:65536", false, "", 0},
        {"127.0.0.1:-1", false, "", 0},
        {"127.0.0.1:15 02", false, "", 0},
        {"plc-host:1502", false, "", 0},
        {"10.1.2:1502", false, "", 0},
        {"::1:502", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PlcAddress plc;
        std::string error;
        EXPECT_EQ(ParsePlcAddress(c.text, plc, error), c.ok) << error;
        EXPECT_EQ(error.empty(), c.ok);
        if (c.ok) {
            EXPECT_EQ(plc.address, c.address);
            EXPECT_EQ(plc.port, c.port);
        }
    }
}

TEST(PlcServerTest, SaysWhyItCannotListen) {
    CPlcRig rig;
    CPlcHandshake other(1, kPlcDefaultWatchdog);
    CPlcServer second(other, PlcAddress{kPlcDefaultAddress, rig.server.Port()});
    std::string error;
    EXPECT_FALSE(second.Start(error));
    EXPECT_NE(error.find(std::to_string(rig.server.Port())), std::string::npos) << error;
}

// Connections come and go; the count the window shows follows them, and a
// connection beyond the limit is turned away without disturbing the others.
TEST(PlcServerTest, CountsConnectionsAndTurnsAwayTooMany) {
    CPlcRig rig;
    auto connections = [&] {
        // The server counts on its own thread: a request on the first
        // connection is answered only after the others were taken.
        rig.client->Read(kPlcHeartbeat, 1);
        return rig.handshake.View().connections;
    };
    EXPECT_EQ(connections(), 1);
    std::vector<std::unique_ptr<CPlcClient>> more;
    for (int i = 1; i < kPlcMaxConnections; ++i)
        more.push_back(std::make_unique<CPlcClient>(rig.server.Port()));
    for (auto& client : more)
        EXPECT_TRUE(client->Read(kPlcHeartbeat, 1));
    EXPECT_EQ(connections(), kPlcMaxConnections);
    CPlcClient extra(rig.server.Port());
    EXPECT_FALSE(extra.Read(kPlcHeartbeat, 1));
    EXPECT_TRUE(rig.client->Read(kPlcHeartbeat, 1));
    more.clear();
    // Closing is seen when the server next polls: wait for it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (connections() != 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_EQ(connections(), 1);
}

}  // namespace
