// Years of a plant's records in one PostgreSQL store: fills the store's own
// schema (made by the store, as a station makes it) with `records` records
// by COPY (three stations, a unit a minute each, so 10,000,000 records are
// about six years; each record at a passing unit's full size: the box's
// fifty settings before and after as JSON, each text kept once as the store
// keeps it, the steps), analyses it, then
// times through the store as the tools use it: `records gate` (the serial's
// newest record) and the interlock, target p99 under 5 ms; each recall
// filter with one day, target p99 under 100 ms; one shift's report, target
// under 1 s; and prints the store's size per record. Run under
// scripts/with-postgres.sh (VORNAK_TEST_PG_URL set).
//
//   vornak_plant_years_bench [records=10000000] [queries=50]

#include <libpq-fe.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_pg_copy.h"
#include "bench/bench_pg_schema.h"
#include "bench/bench_recalls.h"
#include "bench/bench_stats.h"
#include "bench/bench_unit_id.h"
#include "records/record_columns.h"
#include "records/record_store.h"
#include "records/record_time.h"
#include "records/report/shift_report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kDefaultRecords = 10'000'000;
constexpr int kDefaultQueries = 50;
constexpr double kLookupTargetMs = 5.0;
constexpr double kRecallTargetMs = 100.0;
constexpr double kShiftReportTargetMs = 1000.0;
constexpr int kStations = 3;
// Each station a unit a minute: records of the three interleave.
constexpr long kSecondsPerRecord = 60 / kStations;
// About one unit in ten fails and is run again; its serial then has two runs.
constexpr long kRunsPerFailure = 10;
// The firmware (and its package) changes every this many records.
constexpr long kRecordsPerVersion = 500'000;
constexpr char kRecipe[] = "5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5c0ffee5";
constexpr long kRecordsPerDay = 86400 / kSecondsPerRecord;

std::chrono::system_clock::time_point StartOf(long index) {
    using namespace std::chrono;
    return sys_days{year{2020} / January / 1} + seconds(index * kSecondsPerRecord);
}

std::string SerialOf(long index) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%010lX", index - index / kRunsPerFailure);
    return serial;
}

// The box's fifty settings as JSON, about 1.2 KB, varying by box.
std::string SettingsJson(long box, int changed) {
    std::string json = "{";
    for (int option = 0; option < 50; ++option) {
        char entry[40];
        std::snprintf(entry, sizeof entry, "%s\"option_%02d_value\":%ld", option ? "," : "", option,
                      option == changed ? box % 7 : option % 3);
        json += entry;
    }
    return json + "}";
}

UnitRecord YearsRecord(long index) {
    UnitRecord record;
    record.id = BenchUnitId(index);
    // Every tenth unit fails; the next one runs the same box again.
    const bool fails = index % kRunsPerFailure == kRunsPerFailure - 2;
    record.serial = SerialOf(index);
    record.result = fails ? UnitResult::Fail : UnitResult::Pass;
    record.retry = index % kRunsPerFailure == kRunsPerFailure - 1;
    record.recipeSha256 = kRecipe;
    record.recipeName = "door-4";
    record.variant = index / kStations % 2 == 0 ? "LHD" : "RHD";
    record.station = "line1-" + std::to_string(index % kStations);
    record.slot = "A";
    record.operatorName = "王工";
    const auto start = StartOf(index);
    record.startTime = RecordTimeText(start);
    record.endTime = RecordTimeText(start + std::chrono::seconds(41));
    const long version = index / kRecordsPerVersion;
    record.versionBefore = "VBX-100 V2.3.1";
    record.versionAfter = "VBX-100 V3." + std::to_string(version);
    record.packageSha256 = std::string(64, "0123456789abcdef"[version % 16]);
    record.settingsBefore = SettingsJson(index, static_cast<int>(index % 50));
    record.settingsAfter = SettingsJson(0, -1);
    record.settingsAfterSha256 = std::string(64, 'a');
    if (fails) {
        record.failedStep = "settings";
        record.reasonCode = kReasonVerifyMismatch;
        record.reasonText = "option_07_value: wanted 1, got 0";
        record.frameTrace = {"> 7E 01 02 03", "< 7E 81 00 EF 03"};
    }
    record.steps = {{"identify", true, 120, {"设备连接成功."}},
                    {"interlock", true, 3, {}},
                    {"firmware", true, 31000, {"正在升级...", "升级成功."}},
                    {"settings", !fails, 900, {"写入成功."}, "", "0a1b2c", "0a1b2c"}};
    record.portDevice = "/dev/ttyUSB0";
    record.portByPath = "pci-0000:00:14.0-usb-0:2:1.0-port0";
    record.adapterSerial = "FT4X9";
    record.toolVersion = "1.2";
    return record;
}

std::string PgValue(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value;
    if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    else
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQresultErrorMessage(result));
    PQclear(result);
    return value;
}

// One COPY of `rows` (tab-separated lines) into `table`'s `columns`.
bool Copy(PGconn* conn, const std::string& table, const std::string& columns,
          const std::function<bool(std::string& chunk)>& rows) {
    PGresult* copy = PQexec(conn, ("COPY " + table + " (" + columns + ") FROM STDIN").c_str());
    bool ok = PQresultStatus(copy) == PGRES_COPY_IN;
    PQclear(copy);
    std::string chunk;
    for (bool more = ok; more;) {
        more = rows(chunk);
        if (chunk.size() > (1 << 20) || !more) {
            ok = PQputCopyData(conn, chunk.data(), static_cast<int>(chunk.size())) == 1 && ok;
            chunk.clear();
        }
    }
    ok = PQputCopyEnd(conn, ok ? nullptr : "fill failed") == 1 && ok;
    while (PGresult* result = PQgetResult(conn)) {
        if (PQresultStatus(result) != PGRES_COMMAND_OK) {
            std::fprintf(stderr, "COPY: %s", PQresultErrorMessage(result));
            ok = false;
        }
        PQclear(result);
    }
    return ok;
}

void AppendCopyLine(std::string& chunk, const std::vector<std::string>& values) {
    bool first = true;
    for (const std::string& value : values) {
        chunk += first ? "" : "\t";
        chunk += CopyField(value);
        first = false;
    }
    chunk += '\n';
}

// The records by one COPY into the store's table, as the store writes them
// (each settings text once, in settings_texts), then the planner's statistics
// and a checkpoint.
bool Fill(const std::string& url, long records) {
    PGconn* conn = PQconnectdb(url.c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK && PgCommand(conn, "SET synchronous_commit = off");
    std::map<std::string, std::string> texts;
    long i = 0;
    ok = ok && Copy(conn, "unit_records", StoredColumnList(), [&](std::string& chunk) {
             if (i == records)
                 return false;
             const UnitRecord record = YearsRecord(i);
             for (auto& [ref, text] : SettingsTextsOf(record))
                 texts.emplace(std::move(ref), std::move(text));
             AppendCopyLine(chunk, StoredColumnValues(record));
             if (++i % 1'000'000 == 0)
                 std::fprintf(stderr, "%ld records\n", i);
             return i < records;
         });
    auto text = texts.begin();
    ok = ok && Copy(conn, "settings_texts", "sha256, text", [&](std::string& chunk) {
             if (text == texts.end())
                 return false;
             AppendCopyLine(chunk, {text->first, text->second});
             return ++text != texts.end();
         });
    ok = ok && PgCommand(conn, "VACUUM ANALYZE unit_records") &&
         PgCommand(conn, "VACUUM ANALYZE settings_texts") && PgCommand(conn, "CHECKPOINT");
    PQfinish(conn);
    return ok;
}

// `call(i)` `count` times; each call's milliseconds.
std::vector<double> Timed(int count, const std::function<bool(int)>& call, bool& ok) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        ok = call(i) && ok;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return ms;
}

bool Report(const char* what, const std::vector<double>& ms, double targetMs) {
    const double p99 = Percentile(ms, 0.99);
    const bool ok = p99 < targetMs;
    std::printf("%-34s p50 %8.2f ms, p99 %8.2f ms; target p99 < %.0f ms (%.2f of it): %s\n", what,
                Percentile(ms, 0.50), p99, targetMs, p99 / targetMs, ok ? "PASS" : "FAIL");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const long records = argc > 1 ? std::atol(argv[1]) : kDefaultRecords;
    const int queries = argc > 2 ? std::atoi(argv[2]) : kDefaultQueries;
    const char* baseUrl = std::getenv("VORNAK_TEST_PG_URL");
    if (baseUrl == nullptr || records < 2 * kRecordsPerDay || queries < 1) {
        std::fprintf(stderr,
                     "usage: scripts/with-postgres.sh vornak_plant_years_bench "
                     "[records=%ld, at least %ld] [queries=%d]\n",
                     kDefaultRecords, 2 * kRecordsPerDay, kDefaultQueries);
        return 2;
    }
    char tmpl[] = "/tmp/vornak-years-bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    const fs::path dir = tmpl;
    const CBenchPgSchema own(baseUrl, "years_bench");
    std::string error;
    // The store makes its schema, as a station's first start does.
    std::unique_ptr<IRecordStore> store =
        OpenRecordStore(own.Url(), (dir / "queue.db").string(), error);
    if (!store || store->Status().away) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const auto fillStart = Clock::now();
    if (!Fill(own.Url(), records))
        return 1;
    const double fillSeconds = std::chrono::duration<double>(Clock::now() - fillStart).count();

    std::mt19937_64 random(42);
    const auto anyIndex = [&] {
        return static_cast<long>(random() % static_cast<unsigned long>(records));
    };
    // A day's start, whole days inside the records.
    const auto anyDay = [&] {
        const long day =
            static_cast<long>(random() % static_cast<unsigned long>(records / kRecordsPerDay - 1));
        return day * kRecordsPerDay;
    };
    bool ok = true;
    bool callsOk = true;
    std::printf("%ld records (%.1f days of %d stations) filled by COPY in %.0f s\n", records,
                static_cast<double>(records) / kRecordsPerDay, kStations, fillSeconds);

    const std::vector<double> gate = Timed(
        queries * 10,
        [&](int) {
            RecordFilter filter;
            filter.serial = SerialOf(anyIndex());
            filter.limit = 1;
            std::vector<UnitRecord> found;
            return store->List(filter, found, error) && found.size() == 1;
        },
        callsOk);
    ok = Report("records gate (newest of a serial)", gate, kLookupTargetMs) && ok;
    const std::vector<double> interlock = Timed(
        queries * 10,
        [&](int) { return store->Interlock(SerialOf(anyIndex()), kRecipe) != InterlockState::New; },
        callsOk);
    ok = Report("interlock", interlock, kLookupTargetMs) && ok;

    std::size_t found = 0;
    for (const BenchRecall& recall : BenchRecalls()) {
        const std::vector<double> ms = Timed(
            queries,
            [&](int) {
                const long first = anyDay();
                RecordFilter filter;
                recall.narrow(filter, YearsRecord(first));
                filter.since = RecordTimeText(StartOf(first));
                filter.until = RecordTimeText(StartOf(first + kRecordsPerDay));
                std::vector<UnitRecord> list;
                const bool listed = store->List(filter, list, error);
                found += list.size();
                return listed && !list.empty();
            },
            callsOk);
        ok = Report((std::string("recall ") + recall.name + " and one day").c_str(), ms,
                    kRecallTargetMs) &&
             ok;
    }
    const std::vector<double> report = Timed(
        queries / 5 + 1,
        [&](int) {
            const long first = anyDay();
            RecordFilter shift;
            shift.since = RecordTimeText(StartOf(first) + std::chrono::hours(6));
            shift.until = RecordTimeText(StartOf(first) + std::chrono::hours(14));
            std::size_t units = 0;
            return WriteRecordsReport(*store, shift, ShiftSchedule{}, (dir / "shift.html").string(),
                                      units, error) &&
                   units > 0;
        },
        callsOk);
    ok = Report("one shift's report", report, kShiftReportTargetMs) && ok;

    PGconn* admin = own.Admin();
    const std::string schema = own.Name();
    const double total = std::atof(
        PgValue(admin, "SELECT pg_total_relation_size('" + schema + ".unit_records')").c_str());
    const double heap =
        std::atof(PgValue(admin, "SELECT pg_table_size('" + schema + ".unit_records')").c_str());
    const double texts = std::atof(
        PgValue(admin, "SELECT pg_total_relation_size('" + schema + ".settings_texts')").c_str());
    const std::string textCount =
        PgValue(admin, "SELECT count(*) FROM " + schema + ".settings_texts");
    std::printf(
        "store size: %.2f GB, %.0f bytes a record (the rows and their TOAST %.0f, the indexes "
        "%.0f); the settings texts %s kept once, %.0f kB in all\n",
        (total + texts) / 1e9, (total + texts) / records, heap / records, (total - heap) / records,
        textCount.c_str(), texts / 1e3);
    if (!callsOk) {
        std::printf("FAIL: a query failed or found nothing: %s\n", error.c_str());
        ok = false;
    }
    store.reset();
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
