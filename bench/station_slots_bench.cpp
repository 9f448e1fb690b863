// Several slots at once: N boxes (24 unless told), each a vornak-boxsim
// process paced at 115200 baud, each taking a 64 KiB firmware update and a
// full configuration (settings read, written, read back) through a
// CStationGroup with a SQLite store. The reference, measured in the same
// run, is one box alone through a group of one. Figures: the N together
// against one alone (target at most 1.05 x), the tool's CPU per slot (this
// process only; the boxes are processes of their own) as a share of one core
// over the run's wall time (target at most 2 %), and the memory and file
// descriptors a slot adds to the tool's process (the peak during the run
// above the figure before the group was made, divided by the slots).

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_box_process.h"
#include "bench/bench_station_files.h"
#include "boxsim/box_simulator.h"
#include "records/forwarding_record_store.h"
#include "records/record_store.h"
#include "station/config/recipe.h"
#include "station/engine/station_group.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultSlots = 24;
constexpr int kDefaultRounds = 2;  // each round: one alone, then all together
constexpr char kLineBaud[] = "115200";
constexpr std::size_t kPackageBytes = 64 * 1024;
constexpr char kOldVersion[] = "VBX-100 V2.3.1";
constexpr char kNewVersion[] = "VBX-100 V3.0.0";
// The box's silence after its commit; the update's waits shrink to match.
constexpr char kRestartMs[] = "300";
constexpr double kTargetTimeRatio = 1.05;
constexpr double kTargetCorePerSlot = 0.02;
// How often the process's memory and descriptors are sampled during a run.
constexpr auto kSampleEvery = std::chrono::milliseconds(20);
// A box's link appears within this once its process runs.

// Where a run's time goes, from the slots' events: when each box was found
// and each unit ended (from the group's start), and each step's duration,
// summed over the slots.
class CPhaseObserver : public IStationObserver {
public:
    explicit CPhaseObserver(Clock::time_point start) : m_start(start) {}

    void OnStationEvent(const StationEvent& event) override {
        const double at = std::chrono::duration<double>(Clock::now() - m_start).count();
        std::lock_guard lock(m_lock);
        switch (event.kind) {
            case StationEventKind::UnitStart:
                m_lastFound = std::max(m_lastFound, at);
                break;
            case StationEventKind::StepEnd:
                m_stepSeconds[event.step] += event.durationMs / 1000.0;
                break;
            case StationEventKind::UnitEnd:
                m_lastEnd = std::max(m_lastEnd, at);
                if (event.record != nullptr && event.record->result != UnitResult::Pass) {
                    m_failures += event.slot + ": " + event.record->failedStep + " " +
                                  event.record->reasonCode + " (" + event.record->reasonText + ") ";
                }
                break;
            default:
                break;
        }
    }
    // "found <s>, identify <s> firmware <s> ..., ended <s>": per slot, each
    // step's mean.
    std::string Phases(int slots) {
        std::lock_guard lock(m_lock);
        char text[64];
        std::snprintf(text, sizeof text, "last box found %.2f s,", m_lastFound);
        std::string out = text;
        for (const auto& [step, seconds] : m_stepSeconds) {
            std::snprintf(text, sizeof text, " %s %.2f", step.c_str(), seconds / slots);
            out += text;
        }
        std::snprintf(text, sizeof text, ", last unit ended %.2f s", m_lastEnd);
        return out + text;
    }
    // The units that did not pass: slot, step, reason.
    std::string Failures() {
        std::lock_guard lock(m_lock);
        return m_failures;
    }

private:
    const Clock::time_point m_start;
    std::mutex m_lock;
    double m_lastFound = 0;
    double m_lastEnd = 0;
    std::map<std::string, double> m_stepSeconds;
    std::string m_failures;
};

// The slots' store, with the time each Insert() took kept (any thread).
class CTimedStore : public CForwardingRecordStore {
public:
    explicit CTimedStore(std::unique_ptr<IRecordStore> store)
        : CForwardingRecordStore(std::move(store)) {}

    InsertResult Insert(const UnitRecord& record, bool requirePassFree) override {
        const auto start = Clock::now();
        InsertResult stored = Inner().Insert(record, requirePassFree);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard lock(m_lock);
        m_commitMs.push_back(ms);
        return stored;
    }
    // The times since the last call, taken.
    std::vector<double> TakeCommitMs() {
        std::lock_guard lock(m_lock);
        return std::exchange(m_commitMs, {});
    }

private:
    std::mutex m_lock;
    std::vector<double> m_commitMs;
};

// This process's CPU, or (RUSAGE_CHILDREN) that of the boxes it has waited for.
double CpuSeconds(int who = RUSAGE_SELF) {
    rusage u{};
    getrusage(who, &u);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// A vornak-boxsim process serving DIR/COM<com> at the old version.
pid_t StartBox(const fs::path& portDir, int com) {
    const std::string comText = std::to_string(com);
    const std::string serial = "1234AB0000" + std::string(com < 10 ? "0" : "") + comText;
    return StartBenchBox(portDir, com,
                         {"--version", kOldVersion, "--serial", serial, "--restart-ms", kRestartMs,
                          "--throttle", kLineBaud});
}

// The process's resident memory in bytes (VmRSS).
long ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6) * 1024;
    }
    return 0;
}

long OpenDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The peak of the process's memory and descriptors while it lives, sampled.
class CPeakSampler {
public:
    CPeakSampler() : m_thread([this] { Loop(); }) {}
    ~CPeakSampler() { Stop(); }
    CPeakSampler(const CPeakSampler&) = delete;
    CPeakSampler& operator=(const CPeakSampler&) = delete;
    void Stop() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    long PeakBytes() const { return m_peakBytes; }
    long PeakDescriptors() const { return m_peakFds; }

private:
    void Loop() {
        std::unique_lock lock(m_lock);
        for (;;) {
            m_peakBytes = std::max(m_peakBytes, ResidentBytes());
            m_peakFds = std::max(m_peakFds, OpenDescriptors());
            if (m_wake.wait_for(lock, kSampleEvery, [this] { return m_stop; }))
                return;
        }
    }
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_stop = false;
    long m_peakBytes = 0;
    long m_peakFds = 0;
    std::thread m_thread;  // last: starts once the members above exist
};

struct RunFigures {
    double seconds = 0;
    double cpuSeconds = 0;
    bool allPassed = false;
    long addedBytes = 0;        // peak resident memory above the figure before the group
    long addedDescriptors = 0;  // likewise, open descriptors
    double boxCpuSeconds = 0;   // the simulated boxes' processes, all together
    double commitMeanMs = 0;    // the records' Insert()
    double commitMaxMs = 0;
    std::string phases;
    std::string failures;  // the units that did not pass
};

// `slots` fresh boxes through one group, once each.
RunFigures RunSlots(int slots, const fs::path& portDir, const Recipe& recipe, CTimedStore& store,
                    const StationOptions& options) {
    std::vector<pid_t> boxes;
    std::vector<StationSlot> named;
    for (int i = 1; i <= slots; ++i) {
        boxes.push_back(StartBox(portDir, i));
        named.push_back({"S" + std::to_string(i), "COM" + std::to_string(i)});
    }
    RunFigures figures;
    const long bytesBefore = ResidentBytes();
    const long fdsBefore = OpenDescriptors();
    {
        CPeakSampler peak;
        const auto t0 = Clock::now();
        CPhaseObserver observer(t0);
        CStationGroup group(recipe, store, observer, options, named);
        const double cpu0 = CpuSeconds();
        std::string error;
        if (group.Start(error)) {
            group.Wait();
            figures.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            figures.cpuSeconds = CpuSeconds() - cpu0;
            const auto results = group.Results();
            figures.allPassed = std::all_of(results.begin(), results.end(),
                                            [](const auto& r) { return r == UnitResult::Pass; });
        } else {
            std::fprintf(stderr, "%s\n", error.c_str());
        }
        peak.Stop();
        const std::vector<double> commits = store.TakeCommitMs();
        for (double ms : commits) {
            figures.commitMeanMs += ms / static_cast<double>(commits.size());
            figures.commitMaxMs = std::max(figures.commitMaxMs, ms);
        }
        figures.phases = observer.Phases(slots);
        figures.failures = observer.Failures();
        figures.addedBytes = peak.PeakBytes() - bytesBefore;
        figures.addedDescriptors = peak.PeakDescriptors() - fdsBefore;
    }
    const double boxCpu0 = CpuSeconds(RUSAGE_CHILDREN);
    for (pid_t pid : boxes)
        StopBenchBox(pid);
    figures.boxCpuSeconds = CpuSeconds(RUSAGE_CHILDREN) - boxCpu0;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int slots = argc > 1 ? std::atoi(argv[1]) : kDefaultSlots;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : kDefaultRounds;
    if (slots < 1 || slots > 99 || rounds < 1) {
        std::fprintf(stderr, "usage: vornak_station_slots_bench [slots=%d] [rounds=%d]\n",
                     kDefaultSlots, kDefaultRounds);
        return 2;
    }
    char tmpl[] = "/tmp/vornak-slots-bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return 1;
    const fs::path dir = tmpl;
    const fs::path portDir = dir / "ports";
    fs::create_directory(portDir);
    setenv("VORNAK_PORT_DIR", portDir.c_str(), 1);
    Recipe recipe;
    std::unique_ptr<IRecordStore> opened;
    if (!MakeBenchStation(dir, kNewVersion, kPackageBytes, "", recipe, opened))
        return 1;
    CTimedStore store(std::move(opened));

    StationOptions options;
    options.station = "bench";
    options.once = true;
    options.rework = true;  // the same serials every round
    options.timing = BenchUpgradeTiming(50);

    std::vector<double> alone;
    std::vector<double> together;
    std::vector<double> corePerSlot;
    std::vector<double> bytesPerSlot;
    std::vector<double> fdsPerSlot;
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        const RunFigures one = RunSlots(1, portDir, recipe, store, options);
        const RunFigures all = RunSlots(slots, portDir, recipe, store, options);
        ok = ok && one.allPassed && all.allPassed;
        for (const RunFigures* run : {&one, &all}) {
            if (!run->allPassed)
                std::printf("  did not pass: %s\n", run->failures.c_str());
        }
        alone.push_back(one.seconds);
        together.push_back(all.seconds);
        corePerSlot.push_back(all.cpuSeconds / all.seconds / slots);
        bytesPerSlot.push_back(static_cast<double>(all.addedBytes) / slots);
        fdsPerSlot.push_back(static_cast<double>(all.addedDescriptors) / slots);
        std::printf(
            "round %d: one alone %.2f s (tool CPU %.2f s), %d together %.2f s (tool CPU %.2f s), "
            "peak memory +%.1f MiB, descriptors +%ld\n",
            round + 1, one.seconds, one.cpuSeconds, slots, all.seconds, all.cpuSeconds,
            static_cast<double>(all.addedBytes) / (1024.0 * 1024.0), all.addedDescriptors);
        for (const RunFigures* run : {&one, &all}) {
            std::printf(
                "  %s: %s; record commit mean %.1f ms, max %.1f ms; the boxes' processes CPU "
                "%.2f s\n",
                run == &one ? "alone" : "together", run->phases.c_str(), run->commitMeanMs,
                run->commitMaxMs, run->boxCpuSeconds);
        }
    }
    fs::remove_all(dir);
    if (!ok) {
        std::printf("FAIL: a unit did not pass\n");
        return 1;
    }

    const double ratio = *std::min_element(together.begin(), together.end()) /
                         *std::min_element(alone.begin(), alone.end());
    const double core = *std::max_element(corePerSlot.begin(), corePerSlot.end());
    const bool timeOk = ratio <= kTargetTimeRatio;
    const bool cpuOk = core <= kTargetCorePerSlot;
    std::printf("%d together / one alone  %.3f x; target <= %.2f x: %s\n", slots, ratio,
                kTargetTimeRatio, timeOk ? "PASS" : "FAIL");
    std::printf("tool CPU per slot          %.2f %% of a core (%.2f of the target %.0f %%): %s\n",
                core * 100, core / kTargetCorePerSlot, kTargetCorePerSlot * 100,
                cpuOk ? "PASS" : "FAIL");
    std::printf("per slot, at the peak      %.0f KiB of memory, %.1f descriptors\n",
                *std::max_element(bytesPerSlot.begin(), bytesPerSlot.end()) / 1024.0,
                *std::max_element(fdsPerSlot.begin(), fdsPerSlot.end()));
    return timeOk && cpuOk ? 0 : 1;
}
