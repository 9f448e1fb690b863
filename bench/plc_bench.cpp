// The station in a cell: four slots, each a vornak-boxsim process paced at
// 115200 baud, run by a CStationGroup whose units the PLC starts over Modbus
// TCP (libmodbus's client, one connection per slot as a PLC's function
// blocks would hold, polling every 10 ms). Figures:
//  - START to BUSY as the PLC sees it (the START written, then the state read
//    until BUSY), p50 and p99 over every unit, all four slots busy (target
//    p99 under 20 ms); beside it, START to the station's taking the unit
//    (its UnitStart event), for information;
//  - the station's CPU while every slot waits for START and the PLC polls
//    each slot's block every 10 ms (this process less the PLC's threads, as
//    a share of one core; target under 1 %), and the same over the busy run.

#include <fcntl.h>
#include <modbus/modbus.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_box_process.h"
#include "bench/bench_stats.h"
#include "records/record_store.h"
#include "station/config/recipe.h"
#include "station/engine/station_group.h"
#include "station/plc/plc_cell.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSlots = 4;
constexpr int kDefaultUnits = 50;
constexpr int kDefaultIdleSeconds = 10;
constexpr char kLineBaud[] = "115200";
constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr double kTargetBusyP99Ms = 20;
constexpr double kTargetIdleCore = 0.01;

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}
double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A vornak-boxsim process serving DIR/COM<com>.
pid_t StartBox(const fs::path& portDir, int com) {
    const std::string comText = std::to_string(com);
    return StartBenchBox(portDir, com,
                         {"--serial", "1234AB00000" + comText, "--throttle", kLineBaud});
}

// When each slot's station took its unit.
class CStartClock : public IStationObserver {
public:
    void OnStationEvent(const StationEvent& e) override {
        if (e.kind != StationEventKind::UnitStart || e.slot.size() != 2)
            return;
        std::lock_guard lock(m_mutex);
        m_taken[static_cast<std::size_t>(e.slot[1] - '1')] = Clock::now();
    }
    Clock::time_point Taken(int slot) {
        std::lock_guard lock(m_mutex);
        return m_taken[static_cast<std::size_t>(slot)];
    }

private:
    std::mutex m_mutex;
    Clock::time_point m_taken[kSlots]{};
};

struct SlotFigures {
    std::vector<double> toBusyMs;
    std::vector<double> toTakenMs;
    double threadCpu = 0;
    int failures = 0;
};

std::uint16_t ReadOne(modbus_t* ctx, int address) {
    std::uint16_t value = 0xFFFF;
    modbus_read_registers(ctx, address, 1, &value);
    return value;
}

modbus_t* Connect(std::uint16_t port) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    modbus_connect(ctx);
    return ctx;
}

// One slot's PLC program: `units` times START, BUSY, the result, ACK,
// polling every 10 ms; or, with units 0, polling its block until `stop`.
SlotFigures RunPlc(std::uint16_t port, int slot, int units, CStartClock& clock,
                   const std::atomic<bool>& stop) {
    SlotFigures figures;
    modbus_t* ctx = Connect(port);
    const int base = slot * kPlcSlotBlock;
    std::uint16_t block[kPlcSlotRegisters];
    if (units == 0) {
        while (!stop) {
            modbus_read_registers(ctx, base, kPlcSlotRegisters, block);
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    for (int unit = 0; unit < units; ++unit) {
        while (ReadOne(ctx, base + kPlcState) != static_cast<std::uint16_t>(PlcState::Ready))
            std::this_thread::sleep_for(kPollInterval);
        const Clock::time_point t0 = Clock::now();
        modbus_write_register(ctx, base + kPlcCommand, kPlcCommandStart);
        while (ReadOne(ctx, base + kPlcState) != static_cast<std::uint16_t>(PlcState::Busy)) {
        }
        figures.toBusyMs.push_back(Ms(Clock::now() - t0));
        std::uint16_t state = 0;
        do {
            std::this_thread::sleep_for(kPollInterval);
            modbus_read_registers(ctx, base, kPlcSlotRegisters, block);
            state = block[kPlcState];
        } while (state == static_cast<std::uint16_t>(PlcState::Busy));
        figures.toTakenMs.push_back(Ms(clock.Taken(slot) - t0));
        if (state != static_cast<std::uint16_t>(PlcState::Pass))
            ++figures.failures;
        modbus_write_register(ctx, base + kPlcCommand, kPlcCommandAck);
    }
    figures.threadCpu = CpuSeconds(RUSAGE_THREAD);
    modbus_close(ctx);
    modbus_free(ctx);
    return figures;
}

// The PLC's heartbeat, every 100 ms until `stop`; its thread's CPU.
double Heartbeat(std::uint16_t port, const std::atomic<bool>& stop) {
    modbus_t* ctx = Connect(port);
    std::uint16_t beat = 0;
    while (!stop) {
        modbus_write_register(ctx, kPlcPlcHeartbeat, ++beat);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double cpu = CpuSeconds(RUSAGE_THREAD);
    modbus_close(ctx);
    modbus_free(ctx);
    return cpu;
}

// Runs every slot's PLC program at once; the station's CPU over it (this
// process less the PLC's threads) and its wall time.
std::vector<SlotFigures> RunPlcs(std::uint16_t port, int units, int idleSeconds, CStartClock& clock,
                                 double& stationCpu, double& seconds) {
    std::atomic<bool> stop{false};
    std::vector<SlotFigures> figures(kSlots);
    double beatCpu = 0;
    const double cpu0 = CpuSeconds(RUSAGE_SELF);
    const Clock::time_point t0 = Clock::now();
    {
        std::thread beat([&] { beatCpu = Heartbeat(port, stop); });
        std::vector<std::thread> plcs;
        for (int slot = 0; slot < kSlots; ++slot) {
            plcs.emplace_back([&, slot] {
                figures[static_cast<std::size_t>(slot)] = RunPlc(port, slot, units, clock, stop);
            });
        }
        if (units == 0) {
            std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
            stop = true;
        }
        for (std::thread& t : plcs)
            t.join();
        stop = true;
        beat.join();
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stationCpu = CpuSeconds(RUSAGE_SELF) - cpu0 - beatCpu;
    for (const SlotFigures& f : figures)
        stationCpu -= f.threadCpu;
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    const int units = argc > 1 ? std::atoi(argv[1]) : kDefaultUnits;
    const int idleSeconds = argc > 2 ? std::atoi(argv[2]) : kDefaultIdleSeconds;
    char tmpl[] = "/tmp/vornak-plc-bench.XXXXXX";
    if (mkdtemp(tmpl) == nullptr || units < 1 || idleSeconds < 1)
        return 1;
    const fs::path dir = tmpl;
    const fs::path portDir = dir / "ports";
    fs::create_directory(portDir);
    setenv("VORNAK_PORT_DIR", portDir.c_str(), 1);
    std::ofstream(dir / "r.toml") << "name = \"bench\"\nvariant = \"B\"\n"
                                     "[settings]\nactivePke = true\ncrankTime = 2\n";
    Recipe recipe;
    std::string error;
    std::unique_ptr<IRecordStore> store;
    if (LoadRecipe((dir / "r.toml").string(), recipe, error))
        store = OpenRecordStore("sqlite:" + (dir / "records.db").string(),
                                (dir / "queue.db").string(), error);
    std::unique_ptr<CPlcCell> cell;
    if (store)
        cell =
            CPlcCell::Open(PlcAddress{kPlcDefaultAddress, 0}, kSlots, kPlcDefaultWatchdog, error);
    if (!cell) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::vector<pid_t> boxes;
    std::vector<StationSlot> slots;
    for (int i = 1; i <= kSlots; ++i) {
        boxes.push_back(StartBox(portDir, i));
        slots.push_back({"S" + std::to_string(i), "COM" + std::to_string(i)});
    }
    StationOptions options;
    options.station = "bench";
    options.rework = true;  // the same serial every unit
    options.plc = &cell->Handshake();
    CStartClock clock;
    const std::uint16_t port = cell->Where().port;
    double idleCpu = 0;
    double idleSeconds_ = 0;
    double busyCpu = 0;
    double busySeconds = 0;
    std::vector<SlotFigures> busy;
    {
        CStationGroup group(recipe, *store, clock, options, slots);
        if (!group.Start(error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // The slots wait for START with the PLC polling: the idle figure.
        RunPlcs(port, 0, idleSeconds, clock, idleCpu, idleSeconds_);
        busy = RunPlcs(port, units, 0, clock, busyCpu, busySeconds);
        group.Stop();
        group.Wait();
    }
    for (pid_t pid : boxes) {
        StopBenchBox(pid);
    }
    fs::remove_all(dir);

    std::vector<double> toBusy;
    std::vector<double> toTaken;
    int failures = 0;
    for (const SlotFigures& f : busy) {
        toBusy.insert(toBusy.end(), f.toBusyMs.begin(), f.toBusyMs.end());
        toTaken.insert(toTaken.end(), f.toTakenMs.begin(), f.toTakenMs.end());
        failures += f.failures;
    }
    const double p99 = Percentile(toBusy, 0.99);
    const double idleCore = idleCpu / idleSeconds_;
    const bool latencyOk = p99 < kTargetBusyP99Ms;
    const bool cpuOk = idleCore < kTargetIdleCore;
    std::printf("units: %d per slot, %d slots, %d not passed, %.1f s\n", units, kSlots, failures,
                busySeconds);
    std::printf("START to BUSY (PLC's view)  p50 %.3f ms, p99 %.3f ms; target p99 < %.0f ms: %s\n",
                Percentile(toBusy, 0.5), p99, kTargetBusyP99Ms, latencyOk ? "PASS" : "FAIL");
    std::printf("START to the unit taken     p50 %.3f ms, p99 %.3f ms\n", Percentile(toTaken, 0.5),
                Percentile(toTaken, 0.99));
    std::printf(
        "station CPU, idle, PLC polling every 10 ms  %.3f %% of a core; target < %.0f %%: "
        "%s\n",
        idleCore * 100, kTargetIdleCore * 100, cpuOk ? "PASS" : "FAIL");
    std::printf("station CPU, four slots busy                %.2f %% of a core\n",
                busyCpu / busySeconds * 100);
    return latencyOk && cpuOk && failures == 0 ? 0 : 1;
}
