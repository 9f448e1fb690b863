// The station window with the cell's PLC: `vornak --station ... --plc`
// serves it, and the window's PLC line shows the connection, the heartbeat
// and each slot's handshake state as a PLC client changes them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>

#include "app/qt/station_launch.h"
#include "app/qt/station_window.h"
#include "station/plc/plc_handshake.h"
#include "tests/station/plc_client.h"
#include "tests/support/box_workspace.h"
#include "tests/support/test_files.h"

namespace {

constexpr int kWaitMs = 15000;

std::vector<char*> Argv(const std::vector<const char*>& args) {
    std::vector<char*> argv{const_cast<char*>("vornak")};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    return argv;
}

TEST(PlcStationWindowTest, ReadsThePlcOptions) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        const char* plc;
        int watchdog;  // 0: not given
    };
    const Case cases[] = {
        {{"--station", "a.toml", "--plc", "1502"}, true, "1502", 0},
        {{"--station", "a.toml", "--plc", "10.0.0.5:502", "--plc-watchdog", "3"},
         true,
         "10.0.0.5:502",
         3},
        {{"--station", "a.toml", "--plc", "plc-host:502"}, false, nullptr, 0},
        {{"--station", "a.toml", "--plc", "1502", "--plc-watchdog", "0"}, false, nullptr, 0},
        {{"--station", "a.toml", "--plc", "1502", "--plc-watchdog", "2s"}, false, nullptr, 0},
        {{"--station", "a.toml", "--plc"}, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<char*> argv = Argv(c.args);
        StationLaunch launch;
        std::string error;
        EXPECT_EQ(ParseStationLaunch(static_cast<int>(argv.size()), argv.data(), launch, error),
                  c.ok)
            << error;
        if (!c.ok)
            continue;
        EXPECT_EQ(launch.plc.value_or(""), c.plc);
        EXPECT_EQ(launch.plcWatchdogSeconds.value_or(0), c.watchdog);
    }
}

TEST(PlcStationWindowTest, ShowsTheConnectionAndEachSlotsHandshake) {
    CBoxWorkspace workspace{"plc-window"};
    WriteTextFile("a.toml", "name = \"n\"\nvariant = \"v\"\n[settings]\nactivePke = true\n");
    WriteTextFile("slots.toml",
                  "[plc]\nlisten = \"127.0.0.1:0\"\n"
                  "[[slot]]\nname = \"A\"\nport = \"COM3\"\n"
                  "[[slot]]\nname = \"B\"\nport = \"COM4\"\n");
    StationLaunch launch;
    launch.recipePath = workspace.WorkDir() + "/a.toml";
    launch.slotsFile = workspace.WorkDir() + "/slots.toml";
    std::string error;
    std::unique_ptr<CStationWindow> window(MakeStationWindow(launch, error));
    ASSERT_TRUE(window) << error;
    window->show();
    auto* status = window->findChild<QWidget*>(QStringLiteral("plcStatus"));
    ASSERT_NE(status, nullptr);
    auto text = [&](const char* name) {
        auto* label = status->findChild<QLabel*>(QLatin1String(name));
        return label != nullptr ? label->text().toStdString() : std::string("(none)");
    };
    EXPECT_EQ(text("plcConnection"), "未连接");
    EXPECT_EQ(text("plcHeartbeat"), "未收到心跳 — 看门狗超时,暂停");
    EXPECT_EQ(text("plcSlot0"), "A: 未就绪");

    // Where it listens, as the system chose the port.
    const QString where = status->findChildren<QLabel*>().front()->text();
    const std::uint16_t port = static_cast<std::uint16_t>(where.section(':', -1).toUInt());
    ASSERT_NE(port, 0) << where.toStdString();
    // The boxes' ports are not there: slot A waits for its adapter, but the
    // PLC's line follows the client.
    CPlcHeartbeat heartbeat(port);
    CPlcClient plc(port);
    ASSERT_TRUE(plc.Connected());
    QTRY_VERIFY_WITH_TIMEOUT(text("plcConnection") == "已连接 (2)", kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(text("plcHeartbeat").starts_with("心跳 "), kWaitMs);
    EXPECT_EQ(text("plcHeartbeat").find("看门狗"), std::string::npos);
    EXPECT_EQ(text("plcSlot1"), "B: 未就绪");
    EXPECT_EQ(plc.State(0), PlcState::NotReady);
    EXPECT_EQ(plc.Command(0, kPlcCommandStart), 4);
    window.reset();
}

}  // namespace
