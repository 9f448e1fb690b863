#include "app/qt/station_launch.h"

#include <unistd.h>

#include <QApplication>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>

#include "app/qt/authorization_dialog.h"
#include "app/qt/plc_status.h"
#include "app/qt/station_window.h"
#include "base/command_line.h"
#include "res/people_texts.h"
#include "res/station_window_texts.h"
#include "station/plc/plc_cell.h"
#include "station/release/station_launch.h"

namespace {

// Exit status for a wrong command line or input, as vornak-cli uses it.
constexpr int kExitUsage = 2;
// The one slot of a station opened without a slots file: it scans every port.
constexpr char kSingleSlotName[] = "1";

constexpr char kStationOption[] = "--station";
// Each may be given again; the last one counts. There is no --help: the
// usage line follows every wrong command line.
constexpr OptionRow kLaunchOptions[] = {
    {kStationOption, OptionValue::Required, true}, {"--slots", OptionValue::Required, true},
    {"--db", OptionValue::Required, true},         {"--shifts", OptionValue::Required, true},
    {"--trust", OptionValue::Required, true},      {"--allow-rollback", OptionValue::None, true},
    {"--roster", OptionValue::Required, true},     {"--idle-logout", OptionValue::Required, true},
    {"--plc", OptionValue::Required, true},        {"--plc-watchdog", OptionValue::Required, true},
};

// argv without the program (Qt has taken its own options out by now).
std::span<const char* const> Tokens(int argc, char** argv) {
    return {argv + 1, static_cast<std::size_t>(argc > 1 ? argc - 1 : 0)};
}

}  // namespace

bool WantsStationWindow(int argc, char** argv) {
    CCommandLine line;
    std::string error;
    line.Parse(Tokens(argc, argv), kLaunchOptions, error, false);
    // A wrong line that names --station is still the station's to refuse.
    return line.Has(kStationOption) || line.FaultyOption() == kStationOption;
}

bool ParseStationLaunch(int argc, char** argv, StationLaunch& launch, std::string& error) {
    CCommandLine line;
    if (!line.Parse(Tokens(argc, argv), kLaunchOptions, error, false))
        return false;
    if (!line.Words().empty()) {
        error = "unknown argument '" + line.Words().front() + "'";
        return false;
    }
    launch.recipePath = line.Value(kStationOption).value_or("");
    launch.slotsFile = line.Value("--slots");
    launch.dbUrl = line.Value("--db");
    launch.trustFolder = line.Value("--trust");
    launch.allowRollback = line.Has("--allow-rollback");
    launch.rosterFile = line.Value("--roster");
    if (const auto idle = line.Value("--idle-logout")) {
        constexpr int kMaxIdleMinutes = 24 * 60;
        int minutes = -1;
        const auto [end, ec] = std::from_chars(idle->data(), idle->data() + idle->size(), minutes);
        if (ec != std::errc() || end != idle->data() + idle->size() || minutes < 0 ||
            minutes > kMaxIdleMinutes) {
            error = "bad --idle-logout '" + *idle + "': give minutes from 0 (never) to 1440";
            return false;
        }
        launch.idleLogout = std::chrono::minutes(minutes);
    }
    if (const auto shifts = line.Value("--shifts");
        shifts && !ParseShiftSchedule(*shifts, launch.shifts, error))
        return false;
    launch.plc = line.Value("--plc");
    if (PlcAddress ignored; launch.plc && !ParsePlcAddress(*launch.plc, ignored, error))
        return false;
    if (const auto seconds = line.Value("--plc-watchdog")) {
        int value = 0;
        const char* end = seconds->data() + seconds->size();
        const auto [ptr, ec] = std::from_chars(seconds->data(), end, value);
        if (seconds->empty() || ec != std::errc() || ptr != end || value < 1 ||
            value > kPlcMaxWatchdogSeconds) {
            error = "bad PLC watchdog '" + *seconds + "': give whole seconds, 1 to " +
                    std::to_string(kPlcMaxWatchdogSeconds);
            return false;
        }
        launch.plcWatchdogSeconds = value;
    }
    if (launch.recipePath.empty()) {
        error = "--station needs a recipe or a release bundle";
        return false;
    }
    return true;
}

CStationWindow* MakeStationWindow(const StationLaunch& launch, std::string& error,
                                  QWidget* parent) {
    StationLaunchRequest request;
    request.file = launch.recipePath;
    request.slotsFile = launch.slotsFile;
    request.dbUrl = launch.dbUrl;
    request.trustFolder = launch.trustFolder;
    request.allowRollback = launch.allowRollback;
    request.rosterFile = launch.rosterFile;
    request.plc = launch.plc;
    request.plcWatchdogSeconds = launch.plcWatchdogSeconds;
    if (launch.rollbackBy) {
        request.authorizedBy = launch.rollbackBy->badge;
        request.pin = launch.rollbackBy->pin;
        request.reason = launch.rollbackBy->reason;
        request.reasonText = launch.rollbackBy->reasonText;
    }
    StationLaunchResult result = LaunchStation(request, std::chrono::system_clock::now());
    if (const auto* refusal = std::get_if<LaunchRefusal>(&result)) {
        error = refusal->step == LaunchStep::Store ? kTextCannotOpenStore + refusal->message
                                                   : refusal->message;
        return nullptr;
    }
    StationSetup& setup = std::get<StationSetup>(result);
    if (setup.fixtureSlots.empty())
        setup.fixtureSlots.push_back({kSingleSlotName, ""});
    // The cell's PLC is served before the window's stations start.
    std::unique_ptr<CPlcCell> plc;
    if (setup.plc) {
        plc = CPlcCell::Open(*setup.plc, setup.fixtureSlots.size(), setup.plcWatchdog, error);
        if (!plc)
            return nullptr;
        setup.options.plc = &plc->Handshake();
    }
    // The options point at the journal, the store check, the login and the
    // PLC: the window keeps them for as long as it runs.
    auto* window = new CStationWindow(
        std::move(setup.source), std::move(setup.lookup), setup.fixtureSlots,
        std::move(setup.store), setup.options, StationReportPlace{setup.storeFolder, launch.shifts},
        StationStoreKeepers{std::move(setup.journal), std::move(setup.storeCheck)}, parent);
    if (setup.login)
        window->SetLogin(std::move(setup.login), launch.idleLogout);
    if (plc) {
        std::vector<std::string> names;
        for (const StationSlot& slot : setup.fixtureSlots)
            names.push_back(slot.name);
        window->AddHeaderRowWidget(new CPlcStatus(std::move(plc), names, window));
    }
    return window;
}

bool LaunchNeedsRollbackAuthorization(const StationLaunch& launch) {
    std::error_code ec;
    return launch.allowRollback &&
           (launch.rosterFile || std::filesystem::exists(kDefaultRosterPath, ec));
}

int RunStationWindow(int argc, char** argv) {
    StationLaunch launch;
    std::string error;
    if (!ParseStationLaunch(argc, argv, launch, error)) {
        std::fprintf(stderr,
                     "vornak: %s\nusage: vornak --station FILE [--slots FILE] [--db URL] "
                     "[--shifts HH:MM,...] [--trust DIR] [--allow-rollback] [--roster FILE] "
                     "[--idle-logout MIN] [--plc ADDRESS:PORT [--plc-watchdog SECONDS]]\n",
                     error.c_str());
        return kExitUsage;
    }
    // The engineer who allows the rollback is asked before the station
    // opens; the roster checks them there, as for the command line.
    if (LaunchNeedsRollbackAuthorization(launch)) {
        CAuthorizationDialog dialog(QString::fromUtf8(kTextWhatRollback));
        if (dialog.exec() != QDialog::Accepted) {
            std::fprintf(stderr, "vornak: %s (--allow-rollback: no authorization given)\n",
                         kTextRollbackNotAuthorized);
            return kExitUsage;
        }
        launch.rollbackBy =
            LaunchAuthorization{dialog.Badge(), dialog.Pin(), dialog.Reason(), dialog.ReasonText()};
    }
    CStationWindow* window = MakeStationWindow(launch, error);
    if (window == nullptr) {
        std::fprintf(stderr, "vornak: %s\n", error.c_str());
        return kExitUsage;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return QApplication::exec();
}
