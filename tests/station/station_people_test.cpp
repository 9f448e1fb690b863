// The station with a login: no box is probed until someone fit for the
// recipe is logged in, every record names them, and a rework asked for at the
// screen runs only with an authorizer, who the record names.

#include <gtest/gtest.h>

#include <thread>

#include "res/people_texts.h"
#include "station_fixture.h"

namespace {

Roster PeopleOnTheLine() {
    Roster roster;
    roster.path = "roster.toml";
    roster.people.push_back({"OP1", "王芳", Role::Operator, {"V-A*"}, {2099, 12, 31}, "", 1});
    roster.people.push_back({"OP3", "孙七", Role::Operator, {"V-B*"}, {2099, 12, 31}, "", 7});
    return roster;
}

// Whether a notice among `events` says `part`; called under the keeper's
// lock, on the events it hands over.
bool NoticeSaid(const std::vector<KeptEvent>& events, const std::string& part) {
    for (const KeptEvent& e : events) {
        if (e.event.kind == StationEventKind::Notice &&
            e.event.text.find(part) != std::string::npos)
            return true;
    }
    return false;
}

// Waits until a notice says `part`.
bool WaitForNotice(CEventKeeper& events, const std::string& part) {
    return events.WaitUntil(
        [&](const std::vector<KeptEvent>& seen) { return NoticeSaid(seen, part); });
}

const CalendarDate kToday{2026, 12, 11};

TEST_F(StationTest, NoBoxIsProbedUntilSomeoneFitForTheRecipeLogsIn) {
    UseRecipe(FullRecipeText());
    CStationLogin login(PeopleOnTheLine());
    StationOptions options = Options();
    options.login = &login;
    CStation station(m_recipe, m_store, m_events, options);
    std::thread loop([&] { station.Run(); });

    ASSERT_TRUE(WaitForNotice(m_events, kTextLoginNeeded));
    // Someone qualified for another family: the station says why it waits.
    ASSERT_TRUE(login.LogIn("OP3", "V-B2", kToday).ok);
    ASSERT_TRUE(WaitForNotice(m_events, "孙七 (OP3) 无此型号的操作资格 V-A1"));
    EXPECT_EQ(m_sim.RequestCount(), 0u);

    ASSERT_TRUE(login.LogIn("OP1", "V-A1", kToday).ok);
    ASSERT_TRUE(m_events.WaitFor(StationEventKind::UnitEnd, 1));
    loop.join();
    const UnitRecord r = m_events.OfKind(StationEventKind::UnitEnd).back().record;
    EXPECT_EQ(r.result, UnitResult::Pass) << r.reasonText;
    EXPECT_EQ(r.operatorBadge, "OP1");
    EXPECT_EQ(r.operatorName, "王芳");
    ASSERT_EQ(m_store.Records().size(), 1u);
    EXPECT_EQ(m_store.Records().front().operatorBadge, "OP1");
}

TEST_F(StationTest, StopEndsTheWaitForALogin) {
    UseRecipe(FullRecipeText());
    CStationLogin login(PeopleOnTheLine());
    StationOptions options = Options(false);
    options.login = &login;
    CStation station(m_recipe, m_store, m_events, options);
    std::thread loop([&] { EXPECT_FALSE(station.Run().has_value()); });
    ASSERT_TRUE(WaitForNotice(m_events, kTextLoginNeeded));
    EXPECT_EQ(station.RequestStop(), CStation::StopEffect::EndsNow);
    loop.join();
    EXPECT_EQ(m_sim.RequestCount(), 0u);
}

// With a login, the rework asked for at the screen needs an authorizer: the
// box is refused again without one, and the record names them with one.
TEST_F(StationTest, ReworkAskedForWithALoginNeedsAnAuthorizer) {
    UseRecipe(FullRecipeText());
    CStationLogin login(PeopleOnTheLine());
    ASSERT_TRUE(login.LogIn("OP1", "V-A1", kToday).ok);
    StationOptions options = Options();
    options.login = &login;
    ASSERT_EQ(RunOnce(options).result, UnitResult::Pass);

    options.once = false;
    CStation station(m_recipe, m_store, m_events, options);
    std::thread loop([&] { station.Run(); });
    const auto ends = [&] { return m_events.OfKind(StationEventKind::UnitEnd); };
    ASSERT_TRUE(m_events.WaitFor(StationEventKind::UnitEnd, 2));
    EXPECT_EQ(ends().back().record.reasonCode, kReasonAlreadyPassed);

    station.RequestRework(kBoxSerialHex);  // nobody authorized it
    ASSERT_TRUE(m_events.WaitFor(StationEventKind::UnitEnd, 3));
    EXPECT_EQ(ends().back().record.reasonCode, kReasonAlreadyPassed);
    EXPECT_FALSE(ends().back().record.rework);

    station.RequestRework(kBoxSerialHex, Authorization{"TL1", "李强", "客户退回"});
    ASSERT_TRUE(m_events.WaitFor(StationEventKind::UnitEnd, 4));
    station.RequestStop();
    loop.join();
    const UnitRecord r = ends().back().record;
    EXPECT_EQ(r.result, UnitResult::Pass) << r.reasonText;
    EXPECT_TRUE(r.rework);
    EXPECT_EQ(r.operatorBadge, "OP1");
    EXPECT_EQ(r.authorizedBy, "TL1");
    EXPECT_EQ(r.authorizedName, "李强");
    EXPECT_EQ(r.authorizationReason, "客户退回");
    EXPECT_EQ(r.authorizedWhat, "rework");
    EXPECT_EQ(m_store.Records().size(), 2u);
}

}  // namespace
