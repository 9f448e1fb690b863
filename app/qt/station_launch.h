#pragma once
// Opening the station window: from the command line (`vornak --station
// RECIPE [--slots FILE] [--db URL] [--shifts HH:MM,...]`) and from the main window's context menu
// (a recipe file the operator picks, one slot that scans for a box).

#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/login_bar.h"
#include "records/report/report_shifts.h"
#include "station/engine/station_group.h"

class QWidget;
class CStationWindow;

// Who allows a bypass the launch asks for, as the authorization dialog took
// it: checked against the roster when the station opens.
struct LaunchAuthorization {
    std::string badge;
    std::string pin;
    std::string reason;  // a word of AuthorizationReasons()
    std::string reasonText;
};

struct StationLaunch {
    std::string recipePath;  // a recipe or a release bundle
    std::optional<std::string> slotsFile;
    std::optional<std::string> dbUrl;
    std::optional<std::string> trustFolder;  // --trust DIR
    bool allowRollback = false;              // --allow-rollback
    std::optional<std::string> rosterFile;   // --roster FILE
    // --idle-logout MIN: with a roster, log out after MIN minutes without a
    // scan or a unit (0: never).
    std::chrono::minutes idleLogout = kDefaultIdleLogout;
    ShiftSchedule shifts;                   // the shift report's
    std::optional<std::string> plc;         // --plc ADDRESS:PORT
    std::optional<int> plcWatchdogSeconds;  // --plc-watchdog SECONDS
    // With a roster, the engineer who allows --allow-rollback.
    std::optional<LaunchAuthorization> rollbackBy;
};

// Whether the command line asks for the station window.
bool WantsStationWindow(int argc, char** argv);
// Reads `--station FILE [--slots FILE] [--db URL] [--shifts HH:MM,...]
// [--trust DIR] [--allow-rollback] [--roster FILE] [--idle-logout MIN]
// [--plc ADDRESS:PORT] [--plc-watchdog SECONDS]`; false with `error`.
bool ParseStationLaunch(int argc, char** argv, StationLaunch& launch, std::string& error);

// Opens the station as the command line's does (LaunchStation: the recipe or
// the release bundle, checked whole, which the window then keeps; the slots,
// the store, the earlier releases) and makes the window (not shown), with one
// slot that scans for a box when no slots file is given. Null with the
// refusal in `error` when any part fails.
CStationWindow* MakeStationWindow(const StationLaunch& launch, std::string& error,
                                  QWidget* parent = nullptr);

// Whether the launch needs someone to authorize a bypass before the station
// opens: --allow-rollback while a roster is in effect (--roster, or the
// default roster file exists).
bool LaunchNeedsRollbackAuthorization(const StationLaunch& launch);

// The whole `--station` mode: the window until it closes. Exit status 0, or
// 2 (on stderr) for a wrong command line, recipe, slots file or store.
int RunStationWindow(int argc, char** argv);
