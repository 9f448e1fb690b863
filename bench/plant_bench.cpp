// A plant's stations on one PostgreSQL server: N stations in this process,
// each with its own records store (one connection for its life, its own
// local queue file) and its own box simulator (unthrottled, or paced at a
// line's rate), each running units back to back through CStation. Every
// tenth unit of a station takes a serial its neighbour station takes at the
// same time, so the interlock is raced. Prints records/s and the commit's
// p50 and p99 (the store's Insert: the pass-free check and the insert in one
// transaction, and the local copy), and checks that no serial passed twice.
//
// Then, in the same run and from as many threads with no station or box
// beside them, the reference the commit's p99 is held against (target at
// most 1.2 x): the same transaction shape over plain libpq; and where a
// commit's time goes, the same records replayed through each part alone:
// their encoding, the store's statements over a bare connection, the local
// copy into SQLite files, and the store's whole Insert. The CPU this
// process took while the stations ran (stations and their simulated boxes)
// says how much of the machine the server had. Run under
// scripts/with-postgres.sh (VORNAK_TEST_PG_URL set).

#include <libpq-fe.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_pg_schema.h"
#include "bench/bench_station_files.h"
#include "bench/bench_stats.h"
#include "boxsim/box_simulator.h"
#include "link/port_names.h"
#include "records/forwarding_record_store.h"
#include "records/pg_connect.h"
#include "records/pg_insert.h"
#include "records/record_columns.h"
#include "records/record_store.h"
#include "records/sqlite_record_store.h"
#include "station/engine/station.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultStations = 50;
constexpr int kDefaultUnits = 20;
constexpr int kFirstPort = 10;
// One unit in this many takes the serial the neighbour station takes too.
constexpr int kSharedSerialEvery = 10;
constexpr double kTargetRatioToReference = 1.2;
constexpr char kBoxVersion[] = "VBX-100 V2.3.1";

class CSilentObserver : public IStationObserver {
public:
    void OnStationEvent(const StationEvent&) override {}
};

// The station's store, with the time of each Insert() kept.
class CTimedStore : public CForwardingRecordStore {
public:
    explicit CTimedStore(std::unique_ptr<IRecordStore> store)
        : CForwardingRecordStore(std::move(store)) {}

    InsertResult Insert(const UnitRecord& record, bool requirePassFree) override {
        const auto start = Clock::now();
        InsertResult stored = Inner().Insert(record, requirePassFree);
        m_commitMs.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        m_stored += stored ? 1 : 0;
        m_records.push_back(record);
        return stored;
    }

    const std::vector<double>& CommitMs() const { return m_commitMs; }
    long Stored() const { return m_stored; }
    const std::vector<UnitRecord>& Records() const { return m_records; }

private:
    std::vector<double> m_commitMs;  // the station's one unit loop only
    long m_stored = 0;
    std::vector<UnitRecord> m_records;  // as the station made them, to replay
};

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs `body(thread, i)` `count` times on each of `threads` threads at once
// and returns each call's time; `body` returns false on a failure (said).
std::vector<double> TimedOnThreads(const char* what, int threads, int count,
                                   const std::function<bool(int, int)>& body) {
    std::vector<std::vector<double>> times(static_cast<std::size_t>(threads));
    std::vector<std::thread> workers;
    std::atomic<long> failures{0};
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < count; ++i) {
                const auto start = Clock::now();
                if (!body(t, i))
                    ++failures;
                times[static_cast<std::size_t>(t)].push_back(MsSince(start));
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    if (failures > 0)
        std::fprintf(stderr, "%s: %ld calls failed\n", what, failures.load());
    std::vector<double> all;
    for (const auto& v : times)
        all.insert(all.end(), v.begin(), v.end());
    return all;
}

// A record the stations made, as a new unit (id and serial of its own) of
// replay `phase`, thread `t`, call `i`.
UnitRecord Replayed(const std::vector<UnitRecord>& made, const std::string& phase, int t, int i) {
    UnitRecord record = made[static_cast<std::size_t>(t * 7 + i) % made.size()];
    record.id = phase + "-" + std::to_string(t) + "-" + std::to_string(i);
    record.serial = phase + "-" + std::to_string(t) + "-" + std::to_string(i);
    return record;
}

double Mean(const std::vector<double>& samples) {
    double sum = 0;
    for (double v : samples)
        sum += v;
    return samples.empty() ? 0 : sum / static_cast<double>(samples.size());
}

// Each part of a commit measured alone, after the stations ran.
struct Breakdown {
    std::vector<double> reference;           // plain libpq, the stations' shape
    std::vector<double> referenceFourTrips;  // plain libpq, four round trips
    std::vector<double> encodingMs;          // one thread
    double statementBytes = 0;               // the insert statement's mean size
    std::vector<double> columnBytes;         // each column's mean size, StoredColumnNames order
    std::vector<double> statements;          // PgInsertInOneTrip on a bare connection
    std::vector<double> localCopy;           // CSqliteRecordStore::InsertCopy
    std::vector<double> storeInsert;         // the store's whole Insert
};

void PrintTimes(const char* what, const std::vector<double>& ms) {
    std::printf("  %-58s p50 %7.2f ms, p99 %7.2f ms\n", what, Percentile(ms, 0.50),
                Percentile(ms, 0.99));
}

// The serial unit `unit` of station `station` gives its box: its own, or
// every kSharedSerialEvery-th unit one shared with the other station of its
// pair.
std::vector<std::uint8_t> SerialFor(int station, int unit) {
    const bool shared = unit % kSharedSerialEvery == 0;
    return {static_cast<std::uint8_t>(shared ? 0x20 : 0x10),
            static_cast<std::uint8_t>(shared ? station / 2 : station),
            static_cast<std::uint8_t>(unit >> 8),
            static_cast<std::uint8_t>(unit & 0xff),
            0x00,
            0x01};
}

// The first column of the first row of `sql`, or "" on an error (said).
std::string PgValue(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        std::fprintf(stderr, "%.80s: %s", sql.c_str(), PQresultErrorMessage(result));
    else if (PQntuples(result) > 0)
        value = PQgetvalue(result, 0, 0);
    PQclear(result);
    return value;
}

// Waits (at most 10 s) until the connections closed before have left the
// server, which takes only so many at once.
void WaitForFewClients(PGconn* admin, int most) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < end &&
           std::atoi(PgValue(admin,
                             "SELECT count(*) FROM pg_stat_activity WHERE backend_type = "
                             "'client backend'")
                         .c_str()) > most) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

struct StationRun {
    std::unique_ptr<CBoxSimulator> sim;
    std::unique_ptr<CTimedStore> store;
    long passed = 0;
    long refused = 0;  // failed: the serial passed at the neighbour first
    long otherFailures = 0;
};

// The reference for the commit times: the stations' transaction shape (a
// lock on the serial, a look at its last run, one row of a record's size,
// in one round trip as one implicit transaction) straight over libpq from
// as many threads, each with a connection of its own, with no station or box
// beside it; with `roundTrips` 4, the shape the stations used before (BEGIN
// with the lock, the look, the insert and the COMMIT each a round trip).
// Returns each commit's time.
std::vector<double> ReferenceCommitsMs(const std::string& url, const std::string& schema,
                                       int threads, int transactions, int roundTrips) {
    constexpr std::size_t kRowBytes = 1024;
    const std::string table = schema + ".reference_rows_" + std::to_string(roundTrips);
    PGconn* setup = PQconnectdb(url.c_str());
    PgValue(setup, "CREATE TABLE " + table + " (id text PRIMARY KEY, serial text, body text)");
    PgValue(setup, "CREATE INDEX ON " + table + " (serial)");
    PQfinish(setup);
    std::vector<PGconn*> conns;
    for (int t = 0; t < threads; ++t)
        conns.push_back(PQconnectdb(url.c_str()));
    const std::string body(kRowBytes, 'x');
    const auto times = TimedOnThreads("reference", threads, transactions, [&](int t, int i) {
        PGconn* conn = conns[static_cast<std::size_t>(t)];
        const std::string serial = "'ref-" + std::to_string(t) + "-" + std::to_string(i) + "'";
        const std::string lock = "SELECT pg_advisory_xact_lock(hashtext(" + serial + "))";
        const std::string look = "SELECT count(*) FROM " + table + " WHERE serial = " + serial;
        const std::string insert =
            "INSERT INTO " + table + " VALUES (" + serial + ", " + serial + ", '" + body + "')";
        if (roundTrips == 1)
            return !PgValue(conn, lock + "; " + look + "; " + insert + " RETURNING 1").empty();
        PgValue(conn, "BEGIN; " + lock);
        PgValue(conn, look);
        PgValue(conn, insert);
        PgValue(conn, "COMMIT");
        return true;
    });
    for (PGconn* conn : conns)
        PQfinish(conn);
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int stations = argc > 1 ? std::atoi(argv[1]) : kDefaultStations;
    const int units = argc > 2 ? std::atoi(argv[2]) : kDefaultUnits;
    // 0: the boxes answer as fast as they can; else their line's rate.
    const unsigned baud = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
    const char* baseUrl = std::getenv("VORNAK_TEST_PG_URL");
    if (baseUrl == nullptr || stations < 2 || units < 1 || stations > kMaxPortNumber - kFirstPort) {
        std::fprintf(stderr,
                     "usage: scripts/with-postgres.sh vornak_plant_bench [stations=%d] "
                     "[units=%d] [baud=0]\n",
                     kDefaultStations, kDefaultUnits);
        return 2;
    }
    char tmpl[] = "/tmp/vornak-plant-bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    const fs::path dir = tmpl;
    fs::create_directory(dir / "ports");
    setenv("VORNAK_PORT_DIR", (dir / "ports").c_str(), 1);

    Recipe recipe;
    std::unique_ptr<IRecordStore> unused;
    if (!MakeBenchStation(dir, kBoxVersion, 64 * 1024, "", recipe, unused))
        return 1;
    unused.reset();

    const CBenchPgSchema own(baseUrl, "plant_bench");
    const std::string& schema = own.Name();
    const std::string& url = own.Url();
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    PGconn* admin = own.Admin();

    std::vector<StationRun> runs(static_cast<std::size_t>(stations));
    bool ready = true;
    for (int s = 0; s < stations && ready; ++s) {
        StationRun& run = runs[static_cast<std::size_t>(s)];
        run.sim = std::make_unique<CBoxSimulator>();
        ready = run.sim->Start((dir / "ports").string(), kFirstPort + s);
        run.sim->SetVersion(kBoxVersion);
        SimFaults line;
        line.throttleBaud = baud;
        run.sim->SetFaults(line);
        std::string error;
        auto store =
            OpenRecordStore(url, (dir / ("queue-" + std::to_string(s) + ".db")).string(), error);
        if (!store) {
            std::fprintf(stderr, "station %d: %s\n", s, error.c_str());
            ready = false;
            break;
        }
        run.store = std::make_unique<CTimedStore>(std::move(store));
        if (run.store->Status().away) {
            std::fprintf(stderr, "station %d: the server does not answer\n", s);
            ready = false;
        }
    }

    const double cpuBefore = ProcessCpuSeconds();
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int s = 0; s < stations && ready; ++s) {
        threads.emplace_back([&, s] {
            StationRun& run = runs[static_cast<std::size_t>(s)];
            StationOptions options;
            options.station = "plant-" + std::to_string(s);
            options.port.kind = PortChoice::Kind::Number;
            options.port.number = kFirstPort + s;
            options.once = true;
            CSilentObserver observer;
            for (int unit = 0; unit < units; ++unit) {
                run.sim->SetSerial(SerialFor(s, unit));
                CStation station(recipe, *run.store, observer, options);
                const std::optional<UnitResult> result = station.Run();
                if (result == UnitResult::Pass)
                    ++run.passed;
                else if (unit % kSharedSerialEvery == 0)
                    ++run.refused;
                else
                    ++run.otherFailures;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double stationCpu = ProcessCpuSeconds() - cpuBefore;
    double load[1] = {0};
    getloadavg(load, 1);

    std::vector<double> commits;
    long stored = 0;
    long passed = 0;
    long refused = 0;
    long otherFailures = 0;
    for (const StationRun& run : runs) {
        if (run.store) {
            commits.insert(commits.end(), run.store->CommitMs().begin(),
                           run.store->CommitMs().end());
            stored += run.store->Stored();
        }
        passed += run.passed;
        refused += run.refused;
        otherFailures += run.otherFailures;
    }
    // The server's word, not the stations': serials with more than one pass.
    const std::string twice =
        ready ? PgValue(admin, "SELECT count(*) FROM (SELECT serial FROM " + schema +
                                   ".unit_records WHERE result = 'pass' GROUP BY serial, "
                                   "recipe_sha256 HAVING count(*) > 1) AS t")
              : "";
    const std::string onServer =
        ready ? PgValue(admin, "SELECT count(*) FROM " + schema + ".unit_records") : "";
    std::vector<UnitRecord> made;
    for (const StationRun& run : runs) {
        if (run.store)
            made.insert(made.end(), run.store->Records().begin(), run.store->Records().end());
    }
    const bool replay = ready && !made.empty();
    // The stations' connections go first: the server takes only so many.
    for (StationRun& run : runs)
        run.store.reset();
    // The stations are idle from here: each part alone, from as many threads.
    Breakdown parts;
    if (replay) {
        // The benchmark's own two connections stay.
        constexpr int kOwnClients = 2;
        WaitForFewClients(admin, kOwnClients);
        parts.reference = ReferenceCommitsMs(url, schema, stations, units, 1);
        WaitForFewClients(admin, kOwnClients);
        parts.referenceFourTrips = ReferenceCommitsMs(url, schema, stations, units, 4);
        WaitForFewClients(admin, kOwnClients);
        const std::vector<std::string> names = StoredColumnNames();
        parts.columnBytes.assign(names.size(), 0);
        for (const UnitRecord& record : made) {
            const std::vector<std::string> values = StoredColumnValues(record);
            for (std::size_t c = 0; c < values.size(); ++c)
                parts.columnBytes[c] += static_cast<double>(values[c].size()) / made.size();
        }
        for (const UnitRecord& record : made) {
            const auto t0 = Clock::now();
            const std::string sql = PgInsertInOneTripSql(record, true);
            parts.encodingMs.push_back(MsSince(t0));
            parts.statementBytes += static_cast<double>(sql.size()) / made.size();
        }
        std::vector<pg_conn*> conns(static_cast<std::size_t>(stations), nullptr);
        for (pg_conn*& conn : conns) {
            std::string error;
            if (PgConnect(url, conn, error) != PgReach::Connected)
                std::fprintf(stderr, "statements: %s", error.c_str());
        }
        parts.statements = TimedOnThreads("statements", stations, units, [&](int t, int i) {
            CPgConnection connection(conns[static_cast<std::size_t>(t)]);
            const InsertResult stored =
                PgInsertInOneTrip(connection, Replayed(made, "stmt", t, i), true);
            if (!stored)
                std::fprintf(stderr, "statements: %s", stored.message.c_str());
            return static_cast<bool>(stored);
        });
        for (pg_conn* conn : conns)
            PQfinish(conn);
        std::vector<std::unique_ptr<CSqliteRecordStore>> copies;
        for (int t = 0; t < stations; ++t) {
            std::string error;
            copies.push_back(CSqliteRecordStore::Open(
                (dir / ("copy-" + std::to_string(t) + ".db")).string(), error));
        }
        parts.localCopy = TimedOnThreads("local copy", stations, units, [&](int t, int i) {
            CSqliteRecordStore* copy = copies[static_cast<std::size_t>(t)].get();
            return copy != nullptr &&
                   static_cast<bool>(copy->InsertCopy(Replayed(made, "copy", t, i)));
        });
        copies.clear();
        WaitForFewClients(admin, kOwnClients);
        std::vector<std::unique_ptr<IRecordStore>> stores;
        for (int t = 0; t < stations; ++t) {
            std::string error;
            stores.push_back(OpenRecordStore(
                url, (dir / ("replay-" + std::to_string(t) + ".db")).string(), error));
            if (!stores.back())
                std::fprintf(stderr, "store: %s\n", error.c_str());
        }
        parts.storeInsert = TimedOnThreads("store", stations, units, [&](int t, int i) {
            IRecordStore* store = stores[static_cast<std::size_t>(t)].get();
            return store != nullptr &&
                   static_cast<bool>(store->Insert(Replayed(made, "store", t, i), true));
        });
    }

    for (StationRun& run : runs) {
        run.store.reset();
        if (run.sim)
            run.sim->Stop();
    }
    fs::remove_all(dir);
    if (!ready)
        return 1;

    const double p50 = Percentile(commits, 0.50);
    const double p99 = Percentile(commits, 0.99);
    std::printf("boxes %s\n",
                baud == 0 ? "unthrottled" : ("at " + std::to_string(baud) + " baud").c_str());
    std::printf(
        "%d stations x %d units on one server: %.1f s, %ld records stored (%s on the "
        "server), %.1f records/s\n",
        stations, units, seconds, stored, onServer.c_str(), static_cast<double>(stored) / seconds);
    std::printf("units: %ld passed, %ld refused on a shared serial, %ld other failures\n", passed,
                refused, otherFailures);
    const double refP99 = Percentile(parts.reference, 0.99);
    const double ratio = refP99 > 0 ? p99 / refP99 : 0.0;
    const bool commitOk = refP99 > 0 && ratio <= kTargetRatioToReference;
    std::printf("commit p50 %.2f ms, p99 %.2f ms\n", p50, p99);
    std::printf(
        "reference, the same transaction shape over plain libpq from %d connections: p50 %.2f "
        "ms, p99 %.2f ms\n",
        stations, Percentile(parts.reference, 0.50), refP99);
    std::printf("stations' commit p99 / reference p99  %.2f x; target <= %.1f x: %s\n", ratio,
                kTargetRatioToReference, commitOk ? "PASS" : "FAIL");
    std::printf(
        "where a commit's time goes (the stations' records replayed, %d threads, no "
        "station or box running):\n",
        stations);
    std::printf("  %-58s mean %7.3f ms, p99 %7.3f ms, %.0f bytes a statement\n",
                "encoding (the record's texts and the statement, one thread)",
                Mean(parts.encodingMs), Percentile(parts.encodingMs, 0.99), parts.statementBytes);
    {
        const std::vector<std::string> names = StoredColumnNames();
        double total = 0;
        std::string largest;
        for (std::size_t c = 0; c < parts.columnBytes.size(); ++c) {
            total += parts.columnBytes[c];
            if (parts.columnBytes[c] >= 100) {
                largest += " " + names[c] + " " +
                           std::to_string(static_cast<long>(parts.columnBytes[c] + 0.5));
            }
        }
        std::printf("  a record's texts as its row holds them: %.0f bytes, of which%s\n", total,
                    largest.c_str());
    }
    PrintTimes("the store's statements alone (one round trip)", parts.statements);
    PrintTimes("the local copy alone (SQLite, not waiting for the disk)", parts.localCopy);
    PrintTimes("the store's whole Insert (statements, outbox look, copy)", parts.storeInsert);
    PrintTimes("plain libpq, four round trips (BEGIN+lock, look, insert, COMMIT)",
               parts.referenceFourTrips);
    std::printf(
        "  the stations' own process (stations and their simulated boxes) took %.1f CPU s of "
        "%.1f s, %.0f %% of the machine's %ld cores; load average at the end %.1f\n",
        stationCpu, seconds, 100.0 * stationCpu / seconds / static_cast<double>(cores), cores,
        load[0]);
    const bool interlockOk = twice == "0";
    std::printf("serials passed twice: %s; target 0: %s\n", twice.c_str(),
                interlockOk ? "PASS" : "FAIL");
    const bool unitsOk = otherFailures == 0;
    if (!unitsOk)
        std::printf("FAIL: %ld units failed that should have passed\n", otherFailures);
    return commitOk && interlockOk && unitsOk ? 0 : 1;
}
