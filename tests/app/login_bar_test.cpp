// The station window's login bar, offscreen: a scan of a badge logs in (or
// says why not), anything else is left to the window; 退出登录 logs out; each
// goes to the store's audit trail.

#include "app/qt/login_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "app/qt/authorization_dialog.h"
#include "records/sqlite_record_store.h"
#include "res/people_texts.h"
#include "station/people/pin_hash.h"
#include "tests/support/temp_dir.h"

namespace {

Roster Line() {
    Roster roster;
    roster.path = "roster.toml";
    roster.people.push_back({"OP1", "王芳", Role::Operator, {"V-A*"}, {2099, 12, 31}, "", 1});
    roster.people.push_back({"OP2", "赵六", Role::Operator, {"V-A1"}, {2020, 1, 31}, "", 7});
    static const std::string hash = HashPin("4711");
    roster.people.push_back({"TL1", "李强", Role::TeamLeader, {"*"}, {2099, 12, 31}, hash, 13});
    return roster;
}

std::vector<std::string> Kinds(IRecordStore& store) {
    std::vector<AuditEvent> events;
    std::string error;
    EXPECT_TRUE(store.ListAudit({}, events, error)) << error;
    std::vector<std::string> kinds;
    for (const AuditEvent& e : events)
        kinds.push_back(e.badge + " " + e.kind);
    return kinds;
}

TEST(LoginBar, BadgeScanLogsInAndLogoutLogsOut) {
    CTempDir dir("loginbar");
    std::string error;
    std::unique_ptr<IRecordStore> store = CSqliteRecordStore::Open(dir / "records.db", error);
    ASSERT_TRUE(store) << error;
    CLoginBar bar(std::make_unique<CStationLogin>(Line()), *store, "line-1",
                  dir / "pin_lockout.json");
    bar.show();
    QSignalSpy said(&bar, &CLoginBar::said);
    auto* who = bar.findChild<QLabel*>(QStringLiteral("loggedIn"));
    auto* logout = bar.findChild<QPushButton*>(QStringLiteral("logout"));
    ASSERT_NE(who, nullptr);
    ASSERT_NE(logout, nullptr);
    EXPECT_EQ(who->text().toStdString(), kTextLoginNeeded);
    EXPECT_FALSE(logout->isEnabled());

    struct Case {
        std::string scan;
        bool taken;
        std::string says;  // a part of what the operator reads; empty: nothing
        bool problem;
    };
    const Case cases[] = {
        {"V-A1", false, "", false},
        {"OP2", true, "赵六 (OP2) 的操作资格已于 2020-01-31 到期", true},
        {"OP1", true, "已登录: 王芳 (OP1)", false},
    };
    for (const Case& c : cases) {
        said.clear();
        EXPECT_EQ(bar.TakeScan(c.scan, "V-A1"), c.taken) << c.scan;
        if (c.says.empty()) {
            EXPECT_EQ(said.count(), 0) << c.scan;
            continue;
        }
        ASSERT_EQ(said.count(), 1) << c.scan;
        EXPECT_NE(said[0][0].toString().toStdString().find(c.says), std::string::npos)
            << said[0][0].toString().toStdString();
        EXPECT_EQ(said[0][1].toBool(), c.problem);
    }
    ASSERT_TRUE(bar.Login().Current());
    EXPECT_EQ(bar.Login().Current()->badge, "OP1");
    EXPECT_EQ(who->text().toStdString(), "已登录: 王芳 (OP1)");
    EXPECT_TRUE(logout->isEnabled());

    QTest::mouseClick(logout, Qt::LeftButton);
    EXPECT_FALSE(bar.Login().Current());
    EXPECT_EQ(who->text().toStdString(), kTextLoginNeeded);
    const std::vector<std::string> expected = {"OP2 login_refused", "OP1 login", "OP1 logout"};
    constexpr int kAuditWaitMs = 10000;
    EXPECT_TRUE(QTest::qWaitFor([&] { return Kinds(*store) == expected; }, kAuditWaitMs))
        << testing::PrintToString(Kinds(*store));
}

// After the idle time, and when a new shift begins, the person is logged out.
TEST(LoginBar, LogsOutWhenIdleAndAtTheShiftsEnd) {
    CTempDir dir("loginbar");
    std::string error;
    std::unique_ptr<IRecordStore> store = CSqliteRecordStore::Open(dir / "records.db", error);
    ASSERT_TRUE(store) << error;
    CLoginBar bar(std::make_unique<CStationLogin>(Line()), *store, "line-1",
                  dir / "pin_lockout.json");
    using std::chrono::minutes;
    struct Case {
        minutes idle;
        bool shifts;
        minutes later;
        bool loggedOut;
    };
    const Case cases[] = {
        {minutes(30), false, minutes(29), false},
        {minutes(30), false, minutes(30), true},
        {minutes(0), false, minutes(600), false},
        // One shift a day, starting at midnight: a day later it has ended.
        {minutes(0), true, minutes(24 * 60), true},
    };
    for (const Case& c : cases) {
        bar.SetAutoLogout(
            c.idle, c.shifts ? std::optional<ShiftSchedule>(ShiftSchedule{{0}}) : std::nullopt);
        ASSERT_TRUE(bar.TakeScan("OP1", "V-A1"));
        bar.CheckAutoLogout(std::chrono::system_clock::now() + c.later);
        EXPECT_EQ(!bar.Login().Current(), c.loggedOut) << c.later.count();
        bar.LogOut();
    }
}

// 返工重测 with a roster: the dialog's badge, PIN and reason are checked
// off the GUI thread; a wrong PIN is said, the right one grants the rework
// with the reason, and both are in the audit trail.
TEST(LoginBar, ReworkAsksForAnAuthorizer) {
    CTempDir dir("loginbar");
    std::string error;
    std::unique_ptr<IRecordStore> store = CSqliteRecordStore::Open(dir / "records.db", error);
    ASSERT_TRUE(store) << error;
    CLoginBar bar(std::make_unique<CStationLogin>(Line()), *store, "line-1",
                  dir / "pin_lockout.json");
    ASSERT_TRUE(bar.TakeScan("OP1", "V-A1"));
    QSignalSpy said(&bar, &CLoginBar::said);
    std::optional<Authorization> granted;

    const auto answer = [](const QString& pin, int reason, const QString& text) {
        QTimer::singleShot(0, [=] {
            auto* dialog = qobject_cast<CAuthorizationDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->findChild<QLineEdit*>(QStringLiteral("authorizerBadge"))->setText("TL1");
            dialog->findChild<QLineEdit*>(QStringLiteral("authorizerPin"))->setText(pin);
            dialog->findChild<QComboBox*>(QStringLiteral("authorizationReason"))
                ->setCurrentIndex(reason);
            dialog->findChild<QLineEdit*>(QStringLiteral("authorizationReasonText"))->setText(text);
            QPushButton* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            if (ok->isEnabled())
                ok->click();
            else
                dialog->reject();
        });
    };
    constexpr int kCheckWaitMs = 10000;
    answer("0000", 0, "");
    bar.AskRework("1234AB", [&](Authorization a) { granted = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return said.count() > 0; }, kCheckWaitMs));
    EXPECT_NE(said.last()[0].toString().toStdString().find("PIN 错误"), std::string::npos);
    EXPECT_FALSE(granted);

    // 其他 without a text can't be confirmed.
    said.clear();
    answer("4711", 3, "");
    bar.AskRework("1234AB", [&](Authorization a) { granted = a; });
    EXPECT_FALSE(granted);

    answer("4711", 3, "抽检");
    bar.AskRework("1234AB", [&](Authorization a) { granted = a; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return granted.has_value(); }, kCheckWaitMs));
    EXPECT_EQ(granted->badge, "TL1");
    EXPECT_EQ(granted->name, "李强");
    EXPECT_EQ(granted->reason, "其他: 抽检");
    const std::vector<std::string> expected = {"OP1 login", "TL1 authorization_refused",
                                               "TL1 authorization_granted"};
    EXPECT_TRUE(QTest::qWaitFor([&] { return Kinds(*store) == expected; }, kCheckWaitMs))
        << testing::PrintToString(Kinds(*store));
}

}  // namespace
