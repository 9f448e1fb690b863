// The station in a cell: its slots run units on the PLC's START only and
// give their results through the register map; the PLC is libmodbus's own
// client, the boxes simulators on pseudo-terminals.

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

#include "link/command_codes.h"
#include "station/engine/station_group.h"
#include "station/plc/plc_reasons.h"
#include "station/plc/plc_server.h"
#include "station_fixture.h"
#include "tests/station/plc_client.h"

namespace {

constexpr std::size_t kSlots = 4;
constexpr int kUnitsPerSlot = 50;

// A settings-only recipe: short units, many of them.
constexpr char kShortRecipe[] =
    "name = \"Door module\"\nvariant = \"V-A1\"\n[settings]\ncrankTime = 2\n";

Bytes SerialOf(std::size_t slot, int unit) {
    return {0x12,
            0x34,
            static_cast<std::uint8_t>(0xA0 + slot),
            0x00,
            static_cast<std::uint8_t>(unit >> 8),
            static_cast<std::uint8_t>(unit & 0xFF)};
}

std::string SerialText(const Bytes& serial) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : serial) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

class PlcStationTest : public StationTest {
protected:
    void SetUp() override {
        StationTest::SetUp();
        for (std::size_t i = 1; i < kSlots; ++i) {
            auto sim = std::make_unique<CBoxSimulator>();
            ASSERT_TRUE(sim->Start(m_workspace.PortDir(), kStationPort + static_cast<int>(i)));
            sim->SetRestartTime(kSimRestart);
            m_more.push_back(std::move(sim));
        }
        UseRecipe(kShortRecipe);
        std::string error;
        ASSERT_TRUE(m_server.Start(error)) << error;
    }
    void TearDown() override {
        for (auto& sim : m_more)
            sim->Stop();
        StationTest::TearDown();
    }

    CBoxSimulator& Sim(std::size_t slot) { return slot == 0 ? m_sim : *m_more[slot - 1]; }

    std::vector<StationSlot> Slots() const {
        std::vector<StationSlot> slots;
        for (std::size_t i = 0; i < kSlots; ++i)
            slots.push_back({std::string(1, static_cast<char>('A' + i)),
                             "COM" + std::to_string(kStationPort + static_cast<int>(i))});
        return slots;
    }
    StationOptions PlcOptions() {
        StationOptions o = Options(/*once=*/false);
        o.plc = &m_handshake;
        o.probeIntervalMs = 50;
        return o;
    }
    // START on `slot`, then the result once it shows: its state and block.
    std::vector<std::uint16_t> RunUnit(CPlcClient& plc, std::size_t slot) {
        EXPECT_EQ(plc.Command(slot, kPlcCommandStart), 0);
        const int base = static_cast<int>(slot) * kPlcSlotBlock;
        for (;;) {
            const auto block = plc.Read(base, kPlcSlotRegisters);
            if (!block) {
                ADD_FAILURE() << "no answer";
                return {};
            }
            const auto state = static_cast<PlcState>((*block)[kPlcState]);
            if (state == PlcState::Pass || state == PlcState::Fail)
                return *block;
            // Between START and its result the slot is BUSY, nothing else.
            if (state != PlcState::Busy) {
                ADD_FAILURE() << "state " << (*block)[kPlcState] << " after START";
                return *block;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::vector<std::unique_ptr<CBoxSimulator>> m_more;
    // A simulator's hook holds its unit mid-run until the test lets it go;
    // members, so they outlive the simulators' threads.
    std::promise<void> m_midUnit;
    std::once_flag m_once;
    std::promise<void> m_goOn;
    std::shared_future<void> m_go = m_goOn.get_future().share();
    CPlcHandshake m_handshake{kSlots, kPlcDefaultWatchdog};
    CPlcServer m_server{m_handshake, PlcAddress{kPlcDefaultAddress, 0}};
};

// Four slots, fifty units each, every slot's PLC program on a connection of
// its own: each START gives exactly one unit and one result, with the
// box's serial, the reason's number for a refusal and the count of units.
TEST_F(PlcStationTest, FourSlotsRunFiftyUnitsEachOnStart) {
    CPlcHeartbeat heartbeat(m_server.Port());
    CStationGroup group(m_recipe, m_store, m_events, PlcOptions(), Slots());
    std::string error;
    ASSERT_TRUE(group.Start(error)) << error;

    auto plcProgram = [&](std::size_t slot) {
        CPlcClient plc(m_server.Port());
        EXPECT_TRUE(plc.WaitForState(slot, PlcState::Ready));
        for (int unit = 0; unit < kUnitsPerSlot; ++unit) {
            SCOPED_TRACE(std::to_string(slot) + "/" + std::to_string(unit));
            // Every tenth box is the one before it again: refused at interlock.
            const bool again = unit % 10 == 9;
            const Bytes serial = SerialOf(slot, again ? unit - 1 : unit);
            Sim(slot).SetSerial(serial);
            const std::vector<std::uint16_t> block = RunUnit(plc, slot);
            ASSERT_EQ(block.size(), static_cast<std::size_t>(kPlcSlotRegisters));
            EXPECT_EQ(block[kPlcState],
                      static_cast<std::uint16_t>(again ? PlcState::Fail : PlcState::Pass));
            EXPECT_EQ(block[kPlcReason], again ? PlcReasonNumber(kReasonAlreadyPassed) : 0);
            EXPECT_EQ(block[kPlcFinished], unit + 1);
            EXPECT_EQ(PlcSerialText({block.begin() + kPlcSerial, block.end()}), SerialText(serial));
            // No second unit on the same START, and the result stays.
            EXPECT_EQ(plc.Command(slot, kPlcCommandStart), 4);
            ASSERT_EQ(plc.Command(slot, kPlcCommandAck), 0);
            EXPECT_EQ(plc.State(slot), PlcState::Ready);
        }
    };
    std::vector<std::thread> plcs;
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        plcs.emplace_back(plcProgram, slot);
    for (std::thread& t : plcs)
        t.join();
    group.Stop();
    group.Wait();

    std::map<std::string, int> starts;
    for (const KeptEvent& e : m_events.OfKind(StationEventKind::UnitStart))
        ++starts[e.event.slot];
    for (const StationSlot& slot : Slots())
        EXPECT_EQ(starts[slot.name], kUnitsPerSlot) << slot.name;
    // A refusal at interlock is not stored; every other unit is, as the PLC's.
    const std::vector<UnitRecord> records = m_store.Records();
    EXPECT_EQ(records.size(), kSlots * (kUnitsPerSlot - kUnitsPerSlot / 10));
    for (const UnitRecord& record : records) {
        EXPECT_EQ(record.startedBy, kStartedByPlc);
        EXPECT_EQ(record.result, UnitResult::Pass);
    }
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        EXPECT_EQ(m_handshake.StateOf(slot), PlcState::NotReady) << "stopped";
}

// Without START nothing reaches the box, however long it sits in the slot;
// a START with no box answering fails NO_BOX at once; a slot whose port is
// gone is NOT_READY until it is back.
TEST_F(PlcStationTest, NothingReachesTheBoxWithoutStart) {
    CPlcHeartbeat heartbeat(m_server.Port());
    CPlcClient plc(m_server.Port());
    std::atomic<int> framesSent{0};
    StationOptions options = PlcOptions();
    options.trace = [&](bool outgoing, const std::uint8_t*, std::size_t) {
        if (outgoing)
            ++framesSent;
    };
    CStation station(m_recipe, m_store, m_events, options);
    std::thread loop([&] { station.Run(); });

    ASSERT_TRUE(plc.WaitForState(0, PlcState::Ready));
    // Several of the station's rounds while it waits for START.
    std::this_thread::sleep_for(std::chrono::milliseconds(10 * options.probeIntervalMs));
    EXPECT_EQ(framesSent.load(), 0);
    EXPECT_EQ(m_sim.RequestCount(), 0u);
    EXPECT_TRUE(m_events.OfKind(StationEventKind::UnitStart).empty());

    std::vector<std::uint16_t> block = RunUnit(plc, 0);
    EXPECT_EQ(block[kPlcState], static_cast<std::uint16_t>(PlcState::Pass));
    EXPECT_GT(framesSent.load(), 0);
    ASSERT_EQ(plc.Command(0, kPlcCommandAck), 0);

    m_sim.SetFaults(SimFaults{.silent = true});
    block = RunUnit(plc, 0);
    EXPECT_EQ(block[kPlcState], static_cast<std::uint16_t>(PlcState::Fail));
    EXPECT_EQ(block[kPlcReason], PlcReasonNumber(kReasonNoBox));
    EXPECT_EQ(block[kPlcFinished], 2);
    ASSERT_EQ(plc.Command(0, kPlcCommandAck), 0);
    const std::vector<UnitRecord> records = m_store.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].reasonCode, kReasonNoBox);
    EXPECT_EQ(records[1].failedStep, kStepIdentify);
    EXPECT_EQ(records[1].startedBy, kStartedByPlc);

    m_sim.Stop();
    EXPECT_TRUE(plc.WaitForState(0, PlcState::NotReady));
    EXPECT_EQ(plc.Command(0, kPlcCommandStart), 4);
    ASSERT_TRUE(m_sim.Start(m_workspace.PortDir(), kStationPort));
    EXPECT_TRUE(plc.WaitForState(0, PlcState::Ready));

    station.RequestStop();
    loop.join();
    EXPECT_EQ(m_events.OfKind(StationEventKind::UnitStart).size(), 2u);
}

// The PLC's connections drop while a unit runs and come back after it
// ended: the result is there, given once, and the next START runs again.
TEST_F(PlcStationTest, ResultOutlastsTheDroppedConnection) {
    m_sim.SetRequestHook([this](const SimRequest& r) {
        if (r.command != CMD_GET_SERIAL)
            return;
        std::call_once(m_once, [this] {
            m_midUnit.set_value();
            m_go.wait_for(kEventWait);
        });
    });
    CStation station(m_recipe, m_store, m_events, PlcOptions());
    std::thread loop([&] { station.Run(); });
    {
        CPlcHeartbeat heartbeat(m_server.Port());
        CPlcClient plc(m_server.Port());
        ASSERT_TRUE(plc.WaitForState(0, PlcState::Ready));
        ASSERT_EQ(plc.Command(0, kPlcCommandStart), 0);
        ASSERT_EQ(m_midUnit.get_future().wait_for(kEventWait), std::future_status::ready);
        EXPECT_EQ(plc.State(0), PlcState::Busy);
    }
    m_goOn.set_value();
    ASSERT_TRUE(m_events.WaitFor(StationEventKind::UnitEnd, 1));
    {
        CPlcHeartbeat heartbeat(m_server.Port());
        CPlcClient plc(m_server.Port());
        ASSERT_TRUE(plc.WaitForState(0, PlcState::Pass));
        auto block = plc.Read(0, kPlcSlotRegisters);
        ASSERT_TRUE(block);
        EXPECT_EQ((*block)[kPlcFinished], 1);
        EXPECT_EQ(PlcSerialText({block->begin() + kPlcSerial, block->end()}), kBoxSerialHex);
        EXPECT_EQ(plc.Command(0, kPlcCommandStart), 4);
        ASSERT_EQ(plc.Command(0, kPlcCommandAck), 0);
        // An ACK repeated after a lost answer changes nothing.
        ASSERT_EQ(plc.Command(0, kPlcCommandAck), 0);
        EXPECT_EQ(plc.State(0), PlcState::Ready);
        EXPECT_EQ(plc.Read(kPlcFinished, 1), std::vector<std::uint16_t>{1});
    }
    station.RequestStop();
    loop.join();
    EXPECT_EQ(m_events.OfKind(StationEventKind::UnitStart).size(), 1u);
    EXPECT_EQ(m_store.Records().size(), 1u);
}

}  // namespace
