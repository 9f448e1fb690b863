// The record stores' contract, one table of cases run against both backends.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <thread>

#include "records/record_columns.h"
#include "records/record_export.h"
#include "records/record_schema.h"
#include "records/report/shift_report.h"
#include "records/sqlite_record_store.h"
#include "tests/records/store_backend.h"
#include "tests/support/inserted.h"

namespace {

constexpr char kRecipe[] = "9f2c1e";
constexpr char kOtherRecipe[] = "77aa01";

UnitRecord MakeRecord(const std::string& id, const std::string& serial, UnitResult result,
                      const std::string& startTime = "2026-12-10T08:00:00.000Z",
                      const std::string& recipe = kRecipe) {
    UnitRecord record;
    record.id = id;
    record.serial = serial;
    record.result = result;
    record.startTime = startTime;
    record.endTime = startTime;
    record.recipeSha256 = recipe;
    record.recipeName = "door-4";
    record.variant = "LHD";
    return record;
}

// Every field set, with text that needs care: quotes (single ones too, and
// backslashes, which a literal in a statement's text must escape), commas,
// line breaks, Chinese status texts.
UnitRecord FullRecord() {
    UnitRecord record = MakeRecord("u-full", "0A1B2C3D", UnitResult::Fail);
    record.endTime = "2026-12-10T08:00:41.250Z";
    record.station = "line 2, \"east\"";
    record.operatorName = "王工";
    record.slot = "B";
    record.versionBefore = "BCM V1.0";
    record.versionAfter = "BCM V1.2";
    record.packageSha256 = std::string(64, 'e');
    record.settingsBefore = R"({"central_lock":1})";
    record.settingsAfter = R"({"central_lock":2})";
    record.settingsAfterSha256 = std::string(64, 'a');
    record.retry = true;
    record.rework = true;
    record.failedStep = "settings";
    record.reasonCode = kReasonVerifyMismatch;
    record.reasonText = "central_lock: wanted 2\ngot 1 ('it''s' \\' E'\\x41')";
    record.steps = {{"identify", true, 120, {"设备连接成功."}},
                    {"settings", false, 900, {"正在写入...", "写入失败, 错误:EF03"}}};
    record.portDevice = "/dev/ttyUSB0";
    record.portByPath = "pci-0000:00:14.0-usb-0:2:1.0-port0";
    record.adapterSerial = "FT4X9";
    record.toolVersion = "1.2";
    record.frameTrace = {"> 7E 01 02", "< 7E 81 00"};
    record.bundleId = std::string(64, 'b');
    record.releaseNumber = 12;
    record.signerKeyId = "0123456789abcdef";
    record.rollback = true;
    record.operatorBadge = "0004521987";
    record.authorizedBy = "0004521990";
    record.authorizedName = "李强";
    record.authorizationReason = "其他: 客户抽检, \"复测\"";
    record.authorizedWhat = "rework,rollback";
    record.startedBy = kStartedByPlc;
    return record;
}

RecordFilter Filter(std::optional<std::string> serial, std::optional<std::string> since = {},
                    std::optional<UnitResult> result = {}, std::size_t limit = 0) {
    RecordFilter filter;
    filter.serial = std::move(serial);
    filter.since = std::move(since);
    filter.result = result;
    filter.limit = limit;
    return filter;
}

std::vector<std::string> IdsOf(const std::vector<UnitRecord>& records) {
    std::vector<std::string> ids;
    for (const UnitRecord& record : records) {
        ids.push_back(record.id);
    }
    return ids;
}

class RecordStoreTest : public testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why;
        m_backend = CStoreBackend::Create(GetParam(), why);
        if (!m_backend)
            GTEST_SKIP() << why;
    }

    void InsertAll(IRecordStore& store, const std::vector<UnitRecord>& records) {
        for (const UnitRecord& record : records) {
            std::string error;
            ASSERT_TRUE(Inserted(store.Insert(record, false))) << record.id;
        }
    }

    // Runs of `serial` through kRecipe, oldest first, all before 09:00.
    void InsertHistory(IRecordStore& store, const std::string& serial,
                       const std::vector<UnitResult>& history) {
        int minute = 10;
        for (const UnitResult result : history) {
            InsertAll(store, {MakeRecord(serial + "-" + std::to_string(minute), serial, result,
                                         "2026-12-10T08:" + std::to_string(minute) + ":00.000Z")});
            ++minute;
        }
    }

    // Offers records[i] to stations[i], from two threads at the same moment;
    // what became of each.
    static std::array<InsertResult, 2> InsertAtOnce(const std::array<IRecordStore*, 2>& stations,
                                                    const std::array<UnitRecord, 2>& records,
                                                    bool requirePassFree) {
        std::atomic<bool> go{false};
        std::array<InsertResult, 2> results;
        auto run = [&](std::size_t index) {
            while (!go) {
            }
            results[index] = stations[index]->Insert(records[index], requirePassFree);
        };
        std::thread a(run, 0);
        std::thread b(run, 1);
        go = true;
        a.join();
        b.join();
        return results;
    }

    std::unique_ptr<CStoreBackend> m_backend;
};

TEST_P(RecordStoreTest, KeepsEveryFieldOfARecord) {
    auto store = m_backend->Open();
    const UnitRecord record = FullRecord();
    std::string error;
    ASSERT_TRUE(Inserted(store->Insert(record, true)));

    // Read back through a second connection: what was committed, not a cache.
    auto reader = m_backend->Open("b");
    EXPECT_EQ(FindRecord(*reader, record.id), record);
    EXPECT_EQ(FindRecord(*reader, "u-none"), std::nullopt);
}

// A summary list (a list line's fields, a recall) reads every field but the
// settings, the steps and the frame trace, which come back empty.
TEST_P(RecordStoreTest, ASummaryLeavesOutOnlyTheBulkyFields) {
    auto store = m_backend->Open();
    const UnitRecord record = FullRecord();
    ASSERT_TRUE(Inserted(store->Insert(record, true)));
    UnitRecord summary = record;
    summary.settingsBefore.clear();
    summary.settingsAfter.clear();
    summary.steps.clear();
    summary.frameTrace.clear();
    RecordFilter filter;
    filter.summary = true;
    EXPECT_EQ(ListRecords(*store, filter), std::vector<UnitRecord>{summary});
    EXPECT_EQ(ListRecords(*store), std::vector<UnitRecord>{record});
}

TEST_P(RecordStoreTest, ListFiltersNewestFirst) {
    auto store = m_backend->Open();
    InsertAll(*store, {
                          MakeRecord("r1", "S1", UnitResult::Fail, "2026-12-09T10:00:00.000Z"),
                          MakeRecord("r2", "S1", UnitResult::Pass, "2026-12-10T09:00:00.000Z"),
                          MakeRecord("r3", "S2", UnitResult::Aborted, "2026-12-10T11:00:00.000Z"),
                          MakeRecord("r4", "S2", UnitResult::Pass, "2026-12-10T11:00:00.000Z"),
                          MakeRecord("r5", "S3", UnitResult::Fail, "2026-12-11T07:30:00.000Z"),
                      });
    struct Case {
        const char* name;
        RecordFilter filter;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        // Equal start times: the later insert counts as newer.
        {"all", {}, {"r5", "r4", "r3", "r2", "r1"}},
        {"serial", Filter("S1"), {"r2", "r1"}},
        {"unknown serial", Filter("S9"), {}},
        {"since a date", Filter({}, "2026-12-10"), {"r5", "r4", "r3", "r2"}},
        {"since an instant", Filter({}, "2026-12-10T11:00:00.000Z"), {"r5", "r4", "r3"}},
        {"result", Filter({}, {}, UnitResult::Pass), {"r4", "r2"}},
        {"aborted", Filter({}, {}, UnitResult::Aborted), {"r3"}},
        {"all filters", Filter("S2", "2026-12-10", UnitResult::Pass), {"r4"}},
        {"limit", Filter({}, {}, {}, 2), {"r5", "r4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdsOf(ListRecords(*store, c.filter)), c.ids);
    }
}

// A recall: which units left with a version, package or recipe, on a
// variant or station, in a time range, with a result.
TEST_P(RecordStoreTest, RecallFiltersNarrowTheList) {
    const std::string pkgA(64, 'a');
    const std::string pkgB(64, 'b');
    auto unit = [](const char* id, const char* start, UnitResult result, const char* version,
                   const std::string& package, const char* recipe, const char* variant,
                   const char* station) {
        UnitRecord record = MakeRecord(id, std::string("S-") + id, result, start, recipe);
        record.versionAfter = version;
        record.packageSha256 = package;
        record.variant = variant;
        record.station = station;
        return record;
    };
    auto store = m_backend->Open();
    InsertAll(*store, {
                          unit("r1", "2026-12-09T23:59:59.999Z", UnitResult::Pass, "V2.3.1", pkgA,
                               kRecipe, "LHD", "east"),
                          unit("r2", "2026-12-10T00:00:00.000Z", UnitResult::Pass, "V2.3.1", pkgA,
                               kRecipe, "RHD", "west"),
                          unit("r3", "2026-12-10T12:00:00.000Z", UnitResult::Fail, "V2.3.0", pkgB,
                               kOtherRecipe, "LHD", "east"),
                          unit("r4", "2026-12-11T00:00:00.000Z", UnitResult::Pass, "V2.3.1", pkgB,
                               kOtherRecipe, "LHD", "west"),
                          unit("r5", "2026-12-11T06:30:00.000Z", UnitResult::Aborted, "", "",
                               kRecipe, "LHD", "east"),
                      });
    struct Case {
        const char* name;
        RecordFilter filter;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"version", {.versionAfter = "V2.3.1"}, {"r4", "r2", "r1"}},
        {"version is matched whole", {.versionAfter = "V2.3"}, {}},
        {"package", {.packageSha256 = pkgB}, {"r4", "r3"}},
        {"recipe", {.recipeSha256 = kOtherRecipe}, {"r4", "r3"}},
        {"variant", {.variant = "RHD"}, {"r2"}},
        {"station", {.station = "east"}, {"r5", "r3", "r1"}},
        // The end is open: a unit that started exactly then is not before it.
        {"until a date", {.until = "2026-12-10"}, {"r1"}},
        {"until an instant", {.until = "2026-12-11T00:00:00.000"}, {"r3", "r2", "r1"}},
        {"one day", {.since = "2026-12-10", .until = "2026-12-11"}, {"r3", "r2"}},
        {"empty range", {.since = "2026-12-11", .until = "2026-12-10"}, {}},
        {"a recall: version over a range, passed",
         {.since = "2026-12-10",
          .until = "2026-12-12",
          .result = UnitResult::Pass,
          .versionAfter = "V2.3.1"},
         {"r4", "r2"}},
        {"station and variant", {.variant = "LHD", .station = "west"}, {"r4"}},
        {"with a limit", {.station = "east", .limit = 1}, {"r5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdsOf(ListRecords(*store, c.filter)), c.ids);
    }
}

// The view a plant's dashboards read: times as times, the cycle time in
// seconds, the flags as truth values; a record with no end time still shows.
TEST_P(RecordStoreTest, UnitsViewShowsEachUnit) {
    auto store = m_backend->Open();
    UnitRecord retried = FullRecord();  // 41.25 s, a retry and a rework
    UnitRecord first = MakeRecord("u-first", "S2", UnitResult::Pass);
    first.endTime = "";
    InsertAll(*store, {retried, first});
    const bool sqlite = GetParam() == Backend::Sqlite;
    struct Case {
        std::string sql;
        std::string value;
    };
    const Case cases[] = {
        {"SELECT COUNT(*) FROM vornak_units", "2"},
        {"SELECT CAST(ROUND(cycle_seconds * 1000) AS INTEGER) FROM vornak_units WHERE id = "
         "'u-full'",
         "41250"},
        {"SELECT COUNT(*) FROM vornak_units WHERE retry AND rework AND NOT first_run", "1"},
        {"SELECT release_number || ' ' || signer_key_id FROM vornak_units WHERE rollback AND "
         "bundle_id <> ''",
         "12 0123456789abcdef"},
        {"SELECT id FROM vornak_units WHERE started_by = 'plc'", "u-full"},
        {"SELECT COUNT(*) FROM vornak_units WHERE first_run AND ended_at IS NULL AND "
         "cycle_seconds IS NULL",
         "1"},
        {sqlite ? "SELECT started_at FROM vornak_units WHERE id = 'u-first'"
                : "SELECT to_char(started_at AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS.MS') "
                  "FROM vornak_units WHERE id = 'u-first'",
         sqlite ? "2026-12-10T08:00:00.000Z" : "2026-12-10 08:00:00.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(m_backend->QueryValue(c.sql), c.value);
    }
}

// Records of release bundles: by bundle, number and signer, and the
// rollback check's "a later release passed for the variant" (numbers compare
// as numbers: 10 is above 9).
TEST_P(RecordStoreTest, ListFiltersByRelease) {
    auto store = m_backend->Open();
    auto released = [](const char* id, UnitResult result, const char* variant, std::int64_t number,
                       const char* signer) {
        UnitRecord r = MakeRecord(id, "S1", result);
        r.variant = variant;
        r.releaseNumber = number;
        r.bundleId = std::string(64, id[1]);
        r.signerKeyId = signer;
        return r;
    };
    InsertAll(*store, {
                          MakeRecord("r1", "S1", UnitResult::Pass),
                          released("r2", UnitResult::Pass, "LHD", 9, "k1"),
                          released("r3", UnitResult::Pass, "LHD", 10, "k2"),
                          released("r4", UnitResult::Pass, "RHD", 12, "k1"),
                          released("r5", UnitResult::Fail, "LHD", 11, "k1"),
                      });
    struct Case {
        const char* name;
        RecordFilter filter;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"bundle", {.bundleId = std::string(64, '3')}, {"r3"}},
        {"release", {.releaseNumber = 9}, {"r2"}},
        {"signer", {.signerKeyId = "k1"}, {"r5", "r4", "r2"}},
        {"passed above 9",
         {.result = UnitResult::Pass, .variant = "LHD", .releaseAbove = 9},
         {"r3"}},
        {"passed above 10", {.result = UnitResult::Pass, .variant = "LHD", .releaseAbove = 10}, {}},
        {"plain recipes are release 0",
         {.result = UnitResult::Pass, .variant = "LHD", .releaseAbove = -1},
         {"r3", "r2", "r1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IdsOf(ListRecords(*store, c.filter)), c.ids);
    }
}

TEST_P(RecordStoreTest, InterlockFollowsTheLastRunOfTheRecipe) {
    struct Case {
        const char* name;
        std::vector<UnitResult> history;  // oldest first, all through kRecipe
        InterlockState state;
    };
    const Case cases[] = {
        {"never run", {}, InterlockState::New},
        {"passed", {UnitResult::Pass}, InterlockState::Passed},
        {"failed", {UnitResult::Fail}, InterlockState::LastFailed},
        {"aborted", {UnitResult::Aborted}, InterlockState::LastFailed},
        {"failed, then passed", {UnitResult::Fail, UnitResult::Pass}, InterlockState::Passed},
        {"passed, then a rework failed",
         {UnitResult::Pass, UnitResult::Fail},
         InterlockState::LastFailed},
    };
    auto store = m_backend->Open();
    int serialNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string serial = "S" + std::to_string(++serialNumber);
        InsertHistory(*store, serial, c.history);
        // Another recipe's runs of the same serial don't count.
        InsertAll(*store, {MakeRecord(serial + "-other", serial, UnitResult::Pass,
                                      "2026-12-10T09:00:00.000Z", kOtherRecipe)});
        EXPECT_EQ(store->Interlock(serial, kRecipe), c.state);
    }
}

TEST_P(RecordStoreTest, InsertingAStoredIdChangesNothing) {
    auto store = m_backend->Open();
    const UnitRecord first = MakeRecord("u-1", "S1", UnitResult::Pass);
    UnitRecord again = first;
    again.reasonText = "a second copy";
    std::string error;
    ASSERT_TRUE(Inserted(store->Insert(first, true)));
    // A pass sent again (a forward in doubt) is not refused as a second pass.
    EXPECT_TRUE(Inserted(store->Insert(again, true)));
    EXPECT_TRUE(Inserted(store->Insert(again, false)));
    EXPECT_EQ(IdsOf(ListRecords(*store)), std::vector<std::string>{"u-1"});
    EXPECT_EQ(FindRecord(*store, "u-1"), first);
}

// A row the store can't read back (a result name no tool writes) is an
// error that names the record, never a record left out of the answer.
TEST_P(RecordStoreTest, ARowThatCannotBeReadIsAnErrorNamingIt) {
    auto store = m_backend->Open();
    std::string error;
    ASSERT_TRUE(Inserted(store->Insert(MakeRecord("u-good", "S1", UnitResult::Pass), false)));
    ASSERT_TRUE(Inserted(store->Insert(MakeRecord("u-bad", "S2", UnitResult::Fail), false)));
    m_backend->Execute("UPDATE unit_records SET result = 'MAYBE' WHERE id = 'u-bad'");

    std::vector<UnitRecord> records;
    error.clear();
    EXPECT_FALSE(store->List({}, records, error));
    EXPECT_NE(error.find("u-bad"), std::string::npos) << error;
    std::optional<UnitRecord> record;
    error.clear();
    EXPECT_FALSE(store->Find("u-bad", record, error));
    EXPECT_NE(error.find("u-bad"), std::string::npos) << error;
    EXPECT_EQ(FindRecord(*store, "u-good")->serial, "S1");

    // A settings text its record names but the store lost (a hand's DELETE).
    UnitRecord lost = MakeRecord("u-lost", "S3", UnitResult::Pass);
    lost.settingsAfter = R"({"horn":3})";
    ASSERT_TRUE(Inserted(store->Insert(lost, false)));
    m_backend->Execute("DELETE FROM settings_texts WHERE sha256 = '" +
                       SettingsTextRef(lost.settingsAfter) + "'");
    error.clear();
    EXPECT_FALSE(store->Find("u-lost", record, error));
    EXPECT_NE(error.find("u-lost"), std::string::npos) << error;
    EXPECT_NE(error.find("settings_after"), std::string::npos) << error;
}

TEST_P(RecordStoreTest, PassFreeInsertRefusesASecondPass) {
    struct Case {
        const char* name;
        std::vector<UnitResult> history;
        UnitResult result;
        bool requirePassFree;
        bool stored;
    };
    const Case cases[] = {
        {"first pass", {}, UnitResult::Pass, true, true},
        {"second pass", {UnitResult::Pass}, UnitResult::Pass, true, false},
        {"rework pass", {UnitResult::Pass}, UnitResult::Pass, false, true},
        {"fail after a pass", {UnitResult::Pass}, UnitResult::Fail, true, true},
        {"pass after a fail", {UnitResult::Fail}, UnitResult::Pass, true, true},
        {"pass after a failed rework",
         {UnitResult::Pass, UnitResult::Fail},
         UnitResult::Pass,
         true,
         true},
    };
    auto store = m_backend->Open();
    int serialNumber = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string serial = "P" + std::to_string(++serialNumber);
        InsertHistory(*store, serial, c.history);
        UnitRecord record =
            MakeRecord(serial + "-new", serial, c.result, "2026-12-10T09:00:00.000Z");
        record.settingsAfter = R"({"serial":")" + serial + "\"}";
        const InsertResult inserted = store->Insert(record, c.requirePassFree);
        const std::string& error = inserted.message;
        EXPECT_EQ(static_cast<bool>(inserted), c.stored) << error;
        EXPECT_EQ(FindRecord(*store, record.id).has_value(), c.stored);
        // A refused record's settings text is not kept either.
        EXPECT_EQ(m_backend->QueryValue("SELECT COUNT(*) FROM settings_texts WHERE sha256 = '" +
                                        SettingsTextRef(record.settingsAfter) + "'"),
                  c.stored ? "1" : "0");
        if (!c.stored) {
            EXPECT_NE(error.find("already passed"), std::string::npos) << error;
            EXPECT_EQ(inserted.outcome, InsertOutcome::AlreadyPassed);
        }
    }
}

// Two stations pass the same serial at the same moment, each through its own
// connection: exactly one record is stored, and the other is refused.
TEST_P(RecordStoreTest, TwoStationsRacingOnASerialPassItOnce) {
    constexpr int kRounds = 20;
    auto stationA = m_backend->Open("a");
    auto stationB = m_backend->Open("b");
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string serial = "RACE" + std::to_string(round);
        const std::array<InsertResult, 2> results =
            InsertAtOnce({stationA.get(), stationB.get()},
                         {MakeRecord(serial + "-0", serial, UnitResult::Pass),
                          MakeRecord(serial + "-1", serial, UnitResult::Pass)},
                         true);
        EXPECT_NE(static_cast<bool>(results[0]), static_cast<bool>(results[1]));
        EXPECT_EQ(ListRecords(*stationA, Filter(serial)).size(), 1u);
    }
}

// Two stations store units whose settings texts are new to the store at the
// same moment, one's before the other's after and the reverse: both records
// go in, and each text is kept once.
TEST_P(RecordStoreTest, StationsKeepingTheSameNewTextsAtOnceBothStore) {
    constexpr int kRounds = 20;
    auto stationA = m_backend->Open("a");
    auto stationB = m_backend->Open("b");
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string texts[2] = {R"({"round":)" + std::to_string(round) + ",\"horn\":1}",
                                      R"({"round":)" + std::to_string(round) + ",\"horn\":2}"};
        std::array<UnitRecord, 2> records;
        for (std::size_t index = 0; index < 2; ++index) {
            UnitRecord& record = records[index];
            record =
                MakeRecord("T" + std::to_string(round) + "-" + std::to_string(index),
                           "T" + std::to_string(round) + std::to_string(index), UnitResult::Pass);
            record.settingsBefore = texts[index];
            record.settingsAfter = texts[1 - index];
        }
        const std::array<InsertResult, 2> stored =
            InsertAtOnce({stationA.get(), stationB.get()}, records, true);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_TRUE(Inserted(stored[i])) << i;
            EXPECT_EQ(FindRecord(*stationA, records[i].id), records[i]);
        }
        EXPECT_EQ(m_backend->QueryValue("SELECT COUNT(*) FROM settings_texts WHERE text LIKE "
                                        "'{\"round\":" +
                                        std::to_string(round) + ",%'"),
                  "2");
    }
}

AuditEvent Event(const std::string& id, const std::string& time, const std::string& badge,
                 const char* kind, const std::string& station = "east") {
    return {id, time, station, badge, kind, "variant LHD, 客户退回"};
}

// The audit trail keeps every event once, lists it by time, badge and
// station, and the store itself refuses to change or delete one.
TEST_P(RecordStoreTest, AuditTrailIsAppendedAndNeverChanged) {
    auto store = m_backend->Open();
    const std::vector<AuditEvent> events = {
        Event("e1", "2026-12-10T06:01:00.000Z", "OP1", kAuditLogin),
        Event("e2", "2026-12-10T07:30:00.000Z", "TL1", kAuditAuthorizationGranted),
        Event("e3", "2026-12-10T07:31:00.000Z", "OP1", kAuditRework, "west"),
        Event("e4", "2026-12-10T14:00:00.000Z", "OP1", kAuditLogout),
    };
    std::string error;
    for (const AuditEvent& e : events)
        ASSERT_TRUE(store->AppendAudit(e, error)) << error;
    ASSERT_TRUE(store->AppendAudit(events[1], error)) << "an id already there: " << error;

    const auto ids = [&](const AuditFilter& filter) {
        auto reader = m_backend->Open("b");
        std::vector<AuditEvent> found;
        std::string listError;
        EXPECT_TRUE(reader->ListAudit(filter, found, listError)) << listError;
        std::vector<std::string> list;
        for (const AuditEvent& e : found)
            list.push_back(e.id);
        return list;
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(ids({}), (Ids{"e1", "e2", "e3", "e4"}));
    EXPECT_EQ(ids({.badge = "OP1"}), (Ids{"e1", "e3", "e4"}));
    EXPECT_EQ(ids({.station = "west"}), (Ids{"e3"}));
    EXPECT_EQ(ids({.since = "2026-12-10T07:00:00.000Z", .until = "2026-12-10T14:00:00.000Z"}),
              (Ids{"e2", "e3"}));
    std::vector<AuditEvent> all;
    ASSERT_TRUE(store->ListAudit({}, all, error)) << error;
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2], events[2]);

    EXPECT_NONFATAL_FAILURE(m_backend->Execute("UPDATE audit_events SET badge = 'X'"), "never");
    EXPECT_NONFATAL_FAILURE(m_backend->Execute("DELETE FROM audit_events"), "never");
    EXPECT_EQ(ids({.badge = "OP1"}), (Ids{"e1", "e3", "e4"}));
}

TEST_P(RecordStoreTest, BringsAnOlderSchemaForward) {
    m_backend->BuildSchema(1);
    m_backend->Execute(
        "INSERT INTO unit_records (id, start_time, serial, result, recipe_sha256) "
        "VALUES ('old-1', '2026-01-05T10:00:00.000Z', 'S-OLD', 'pass', '9f2c1e')");
    ASSERT_EQ(m_backend->SchemaVersion(), 1);

    auto store = m_backend->Open();
    ASSERT_TRUE(store);
    const int latest =
        LatestVersion(GetParam() == Backend::Sqlite ? SqliteSchemaSteps() : PostgresSchemaSteps());
    EXPECT_EQ(m_backend->SchemaVersion(), latest);
    const std::optional<UnitRecord> old = FindRecord(*store, "old-1");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->serial, "S-OLD");
    EXPECT_TRUE(old->steps.empty());
    EXPECT_EQ(old->startedBy, "");
    EXPECT_EQ(store->Interlock("S-OLD", kRecipe), InterlockState::Passed);
    EXPECT_TRUE(Inserted(store->Insert(MakeRecord("new-1", "S-OLD", UnitResult::Fail), false)));
}

// The release before settings texts were kept once wrote each record's texts
// in its own row, with this statement; records it left, also some still in a
// station's local outbox for a PostgreSQL server, read back field for field
// beside new ones, which keep each text once.
std::string LastReleaseInsert(const UnitRecord& record) {
    std::string values;
    for (const std::string& value : RecordColumnValues(record)) {
        std::string quoted;
        for (const char c : value)
            quoted += c == '\'' ? std::string("''") : std::string(1, c);
        values += (values.empty() ? "'" : ", '") + quoted + "'";
    }
    return "INSERT INTO unit_records (" + RecordColumnList() + ") VALUES (" + values + ")";
}

std::vector<UnitRecord> ById(std::vector<UnitRecord> records) {
    std::sort(records.begin(), records.end(),
              [](const UnitRecord& a, const UnitRecord& b) { return a.id < b.id; });
    return records;
}

TEST_P(RecordStoreTest, RecordsOfTheLastReleaseReadBesideSmallNewOnes) {
    const bool sqlite = GetParam() == Backend::Sqlite;
    const std::string before = R"({"central_lock":1,"horn":"短","note":"it's \\ 'x'"})";
    const std::string after = R"({"central_lock":2,"horn":"长","note":"it's \\ 'x'"})";
    const auto settings = [&](UnitRecord record, const std::string& was, const std::string& is) {
        record.settingsBefore = was;
        record.settingsAfter = is;
        record.settingsAfterSha256 = is.empty() ? "" : std::string(64, 'c');
        return record;
    };
    UnitRecord pass = settings(MakeRecord("pass", "S1", UnitResult::Pass), before, after);
    pass.steps = {{"identify", true, 120, {"设备连接成功."}}, {"settings", true, 800, {}}};
    pass.operatorBadge = "0004521987";
    pass.startedBy = kStartedByPlc;
    UnitRecord neverRead = MakeRecord("never-read", "S2", UnitResult::Fail);
    neverRead.failedStep = "identify";
    neverRead.reasonCode = kReasonNoReply;
    UnitRecord rework = settings(MakeRecord("rework", "S3", UnitResult::Pass), before, after);
    rework.rework = true;
    rework.authorizedBy = "0004521990";
    rework.authorizedName = "李强";
    rework.authorizationReason = "复测";
    rework.authorizedWhat = "rework";
    UnitRecord rollback = settings(MakeRecord("rollback", "S4", UnitResult::Pass), after, after);
    rollback.rollback = true;
    rollback.bundleId = std::string(64, 'b');
    rollback.releaseNumber = 9;
    struct Kind {
        UnitRecord record;
        bool queued;  // waiting in the station's local outbox (PostgreSQL)
    };
    const Kind kinds[] = {
        {pass, false},
        {neverRead, false},
        {FullRecord(), false},  // failed after reading the settings
        {rework, false},
        {rollback, false},  // settings the same before and after: one text
        {settings(MakeRecord("queued", "S5", UnitResult::Pass), before, after), true},
        {settings(MakeRecord("queued-fail", "S6", UnitResult::Fail), before, ""), true},
    };
    const int lastRelease = sqlite ? 8 : 7;
    m_backend->BuildSchema(lastRelease);
    std::vector<UnitRecord> expected;
    std::vector<std::string> queued;
    for (const Kind& kind : kinds) {
        if (kind.queued && !sqlite)
            queued.push_back(LastReleaseInsert(kind.record) + ";INSERT INTO outbox (id) VALUES ('" +
                             kind.record.id + "');");
        else
            m_backend->Execute(LastReleaseInsert(kind.record));
        expected.push_back(kind.record);
    }
    if (!queued.empty()) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_backend->QueuePath("a").c_str(), &db), SQLITE_OK);
        std::string error;
        EXPECT_TRUE(MigrateSqliteSchema(db, 8, error)) << error;
        sqlite3_close(db);
        for (const std::string& sql : queued)
            SqliteExecute(m_backend->QueuePath("a"), sql);
    }

    auto store = m_backend->Open();
    EXPECT_EQ(m_backend->SchemaVersion(), lastRelease + 1);
    for (const Kind& kind : kinds) {
        UnitRecord record = kind.record;
        record.id = "new-" + record.id;
        record.serial += "-new";
        ASSERT_TRUE(Inserted(store->Insert(record, false))) << record.id;
        expected.push_back(record);
    }

    auto reader = m_backend->Open("b");
    const std::vector<UnitRecord> listed = ById(ListRecords(*reader));
    expected = ById(expected);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(store->QueuedCount(), 0u);
    for (const UnitRecord& record : expected) {
        SCOPED_TRACE(record.id);
        EXPECT_EQ(FindRecord(*reader, record.id), record);
        const std::string where = " WHERE id = '" + record.id + "'";
        // The old rows as they were; the new ones, and the queued ones the
        // server got from the outbox now, name their texts.
        const bool isNew =
            record.id.starts_with("new-") || (!sqlite && record.id.starts_with("queued"));
        EXPECT_EQ(m_backend->QueryValue("SELECT settings_before || '|' || settings_after || '|' || "
                                        "settings_before_ref || '|' || settings_after_ref "
                                        "FROM unit_records" +
                                        where),
                  isNew ? "||" + SettingsTextRef(record.settingsBefore) + "|" +
                              SettingsTextRef(record.settingsAfter)
                        : record.settingsBefore + "|" + record.settingsAfter + "||");
        EXPECT_EQ(m_backend->QueryValue("SELECT settings_before || '|' || settings_after FROM "
                                        "vornak_unit_settings" +
                                        where),
                  record.settingsBefore + "|" + record.settingsAfter);
        EXPECT_EQ(m_backend->QueryValue("SELECT serial FROM vornak_units" + where), record.serial);
    }
    // Four texts for the seven new records: before, after and FullRecord's two.
    EXPECT_EQ(m_backend->QueryValue("SELECT COUNT(*) FROM settings_texts"), "4");

    // Both kinds together through the exports and the report.
    EXPECT_EQ(RecordsCsvText(listed), RecordsCsvText(expected));
    EXPECT_EQ(RecordsJsonLinesText(listed), RecordsJsonLinesText(expected));
    CTempDir folder{"report"};
    std::size_t units = 0;
    std::string error;
    EXPECT_TRUE(
        WriteRecordsReport(*reader, {}, ShiftSchedule{}, folder / "report.html", units, error))
        << error;
    EXPECT_EQ(units, expected.size());
}

TEST_P(RecordStoreTest, RefusesASchemaNewerThanItKnows) {
    m_backend->Open().reset();
    const int newer = m_backend->SchemaVersion() + 1;
    m_backend->SetSchemaVersion(newer);

    std::string error;
    EXPECT_FALSE(m_backend->TryOpen("a", error));
    EXPECT_NE(error.find("newer"), std::string::npos) << error;
    EXPECT_EQ(m_backend->SchemaVersion(), newer);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordStoreTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const testing::TestParamInfo<Backend>& info) {
                             return BackendName(info.param);
                         });

TEST(OpenRecordStoreTest, ReadsTheKindOfStoreFromTheUrl) {
    CTempDir folder{"records"};
    struct Case {
        std::string url;
        bool opens;
    };
    const Case cases[] = {
        {"sqlite:" + folder.Path() + "/a.db", true},
        {folder.Path() + "/b.db", true},
        {"sqlite:", false},
        {"mysql://host/db", false},
        {"sqlite:" + folder.Path() + "/missing/c.db", false},
        // A server that does not answer is not an error: the store queues.
        {"postgresql://nobody@127.0.0.1:1/none", true},
        {"postgres://nobody@127.0.0.1:1/none", true},
        {"postgresql://host/db?nosuchsetting=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        std::string error;
        auto store = OpenRecordStore(c.url, folder.Path() + "/queue.db", error);
        EXPECT_EQ(store != nullptr, c.opens) << error;
        EXPECT_EQ(error.empty(), c.opens) << error;
    }
}

}  // namespace
