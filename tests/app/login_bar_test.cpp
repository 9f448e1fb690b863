// The station window's login bar, offscreen: a scan of a badge logs in (or
// says why not), anything else is left to the window; 退出登录 logs out; each
// goes to the store's audit trail.

#include "app/qt/login_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "records/sqlite_record_store.h"
#include "res/people_texts.h"
#include "tests/support/temp_dir.h"

namespace {

Roster Line() {
    Roster roster;
    roster.path = "roster.toml";
    roster.people.push_back({"OP1", "王芳", Role::Operator, {"V-A*"}, {2099, 12, 31}, "", 1});
    roster.people.push_back({"OP2", "赵六", Role::Operator, {"V-A1"}, {2020, 1, 31}, "", 7});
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
    CLoginBar bar(std::make_unique<CStationLogin>(Line()), *store, "line-1");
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

}  // namespace
