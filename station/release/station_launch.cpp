#include "station/release/station_launch.h"

#include <filesystem>
#include <utility>

#include "base/utf8_text.h"
#include "res/people_texts.h"
#include "res/version.h"
#include "station/engine/station_store.h"

namespace {

// The slots of --slots FILE or of the --slot options, and the file's PLC;
// false with `error`.
bool RequestedSlots(const StationLaunchRequest& request, std::vector<StationSlot>& slots,
                    SlotsFilePlc& plc, std::string& error) {
    if (request.slotsFile)
        return LoadSlotsFile(*request.slotsFile, slots, plc, error);
    if (request.slotOptions.empty())
        return true;
    for (const std::string& text : request.slotOptions) {
        StationSlot slot;
        if (!ParseSlotOption(text, slot, error))
            return false;
        slots.push_back(slot);
    }
    return CheckSlots(slots, error);
}

// The cell's PLC from the options, over the slots file's; false with `error`.
bool RequestedPlc(const StationLaunchRequest& request, const SlotsFilePlc& fromFile,
                  std::size_t slotCount, StationSetup& setup, std::string& error) {
    const std::optional<std::string> listen = request.plc ? request.plc : fromFile.listen;
    const std::optional<int> seconds =
        request.plcWatchdogSeconds ? request.plcWatchdogSeconds : fromFile.watchdogSeconds;
    if (!listen) {
        if (request.plcWatchdogSeconds)
            error = "--plc-watchdog needs a PLC: give --plc ADDRESS:PORT";
        return !request.plcWatchdogSeconds;
    }
    PlcAddress address;
    if (!ParsePlcAddress(*listen, address, error))
        return false;
    if (slotCount > kPlcMaxSlots) {
        error = "the PLC's register map holds " + std::to_string(kPlcMaxSlots) +
                " slots at most, not " + std::to_string(slotCount);
        return false;
    }
    setup.plc = address;
    if (seconds)
        setup.plcWatchdog = std::chrono::seconds(*seconds);
    return true;
}

LaunchRefusal Refused(LaunchStep step, std::string message) {
    return LaunchRefusal{step, kLaunchRefusedExit, std::move(message)};
}

// Why a name every record carries can't be one, or empty: it holds no
// control character and none a reader cannot see or that turns the text
// around it, as a recipe's texts do not.
std::string NameProblem(const char* option, const std::optional<std::string>& name) {
    if (!name)
        return {};
    if (const std::string control = FirstControlCharacter(*name); !control.empty())
        return std::string(option) + ": must hold no control character (" + control + ")";
    if (const std::string invisible = FirstInvisibleCharacter(*name); !invisible.empty())
        return std::string(option) + ": must hold no invisible or direction-changing character (" +
               invisible + ")";
    return {};
}

// The local date at `now`, as qualifications are judged.
CalendarDate LocalDay(std::chrono::system_clock::time_point now) {
    return LocalDateAt(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
}

// Appends the station's events to the store's audit trail.
class CAuditWriter {
public:
    CAuditWriter(IRecordStore& store, std::string station)
        : m_store(store), m_station(std::move(station)) {}
    bool Write(const std::string& badge, const char* kind, const std::string& what,
               std::string& error) {
        if (m_store.AppendAudit(NewAuditEvent(m_station, badge, kind, what), error))
            return true;
        error = "cannot write the audit trail to " + m_store.Describe() + ": " + error;
        return false;
    }

private:
    IRecordStore& m_store;
    const std::string m_station;
};

// The roster the request names, or the default one when it exists; none
// (and true) without either. False with `error`.
bool RequestedRoster(const StationLaunchRequest& request, std::optional<Roster>& roster,
                     std::string& error) {
    std::string path;
    if (request.rosterFile) {
        path = *request.rosterFile;
    } else {
        std::error_code ec;
        if (request.defaultRosterPath.empty() ||
            !std::filesystem::exists(request.defaultRosterPath, ec))
            return true;
        path = request.defaultRosterPath;
    }
    roster.emplace();
    return LoadRoster(path, *roster, error);
}

// The authorizations the request asks for (a rework, a rollback), checked
// against the roster with the PIN; false with `error`.
bool Authorize(const StationLaunchRequest& request, const StationSetup& setup,
               std::chrono::system_clock::time_point now, CAuditWriter& audit,
               StationOptions& options, std::string& error) {
    std::vector<AuthorizedAct> acts;
    if (request.rework)
        acts.push_back(AuthorizedAct::Rework);
    if (request.allowRollback)
        acts.push_back(AuthorizedAct::Rollback);
    if (acts.empty()) {
        if (request.authorizedBy)
            error =
                "--authorized-by: nothing to authorize (it goes with --rework or "
                "--allow-rollback)";
        return !request.authorizedBy;
    }
    if (!request.authorizedBy) {
        error = std::string(kTextAuthorizationNeeded) + " (" +
                (request.rework ? "--rework" : "--allow-rollback") +
                " needs --authorized-by BADGE with the PIN on standard input)";
        return false;
    }
    std::string reason;
    if (!AuthorizationReasonText(request.reason.value_or(""), request.reasonText, reason, error))
        return false;
    const std::string lockoutFile =
        !request.lockoutFile.empty()
            ? request.lockoutFile
            : (std::filesystem::path(setup.storeFolder) / kDefaultLockoutFile).string();
    CPinLockout lockout;
    lockout.Load(lockoutFile);
    const CalendarDate today = LocalDateAt(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    for (AuthorizedAct act : acts) {
        const AuthorizationCheck check =
            CheckAuthorization(setup.login->People(), lockout, *request.authorizedBy, request.pin,
                               act, reason, now, today);
        if (check.wrongPin) {
            std::string saveError;
            // A count that can't be kept is said: it would let PINs be tried
            // without end.
            if (!lockout.Save(lockoutFile, saveError)) {
                error = check.words + "; cannot count the wrong PIN: " + saveError;
                return false;
            }
        }
        const std::string what = std::string(AuthorizedActName(act)) + " by " +
                                 *request.authorizedBy + " for " + request.badge.value_or("-");
        if (!check.granted) {
            std::string ignored;
            audit.Write(*request.authorizedBy, kAuditAuthorizationRefused,
                        what + ": " + check.words, ignored);
            error = check.words;
            return false;
        }
        // An authorization the trail can't keep is none.
        if (!audit.Write(*request.authorizedBy, kAuditAuthorizationGranted,
                         what + ", reason " + reason, error))
            return false;
        if (act == AuthorizedAct::Rollback &&
            !audit.Write(*request.authorizedBy, kAuditBypass,
                         "rollback of release " +
                             (setup.source.release ? std::to_string(setup.source.release->number)
                                                   : std::string("-")) +
                             " for variant " + setup.source.recipe.variant + ", reason " + reason,
                         error))
            return false;
        (act == AuthorizedAct::Rework ? options.reworkAuthorization
                                      : options.rollbackAuthorization) = check.authorization;
    }
    std::string saveError;
    lockout.Save(lockoutFile, saveError);  // the count starts again; a failure costs nothing
    return true;
}

}  // namespace

StationLaunchResult LaunchStation(const StationLaunchRequest& request,
                                  std::chrono::system_clock::time_point now) {
    StationSetup setup;
    setup.lookup.folder = std::filesystem::absolute(request.file).parent_path().string();
    if (request.trustFolder) {
        setup.lookup.trust.folder = *request.trustFolder;
        setup.lookup.trust.folderGiven = true;
    }
    setup.lookup.allowRollback = request.allowRollback;
    setup.storeFolder = StationStoreFolder(request.file, request.dbUrl);

    std::string error;
    for (const std::string& problem : {NameProblem("--station", request.stationName),
                                       NameProblem("--operator", request.operatorName)}) {
        if (!problem.empty())
            return Refused(LaunchStep::Source, problem);
    }
    if (!OpenStationSource(request.file, setup.lookup.trust, now, setup.source, error))
        return Refused(LaunchStep::Source, error);
    SlotsFilePlc filePlc;
    if (!RequestedSlots(request, setup.fixtureSlots, filePlc, error) ||
        !RequestedPlc(request, filePlc, setup.fixtureSlots.size(), setup, error))
        return Refused(LaunchStep::Slots, error);
    // The roster is read before the store, so a bad one leaves nothing
    // behind; who logs in and who authorizes is checked once the store can
    // keep the audit trail of it.
    std::optional<Roster> roster;
    if (!RequestedRoster(request, roster, error))
        return Refused(LaunchStep::Roster, error);
    if (!roster && request.badge)
        return Refused(LaunchStep::Login, "--badge needs a roster (--roster FILE or " +
                                              request.defaultRosterPath + ")");
    if (!roster && request.authorizedBy)
        return Refused(
            LaunchStep::Authorization,
            "--authorized-by needs a roster (--roster FILE or " + request.defaultRosterPath + ")");
    setup.store = OpenStationStore(request.file, request.dbUrl, error);
    if (!setup.store)
        return Refused(LaunchStep::Store, error);
    // Records an earlier run could not store wait here; they are stored
    // before the first box (store_gate.h).
    const std::string journalPath =
        (std::filesystem::path(setup.storeFolder) / kDefaultJournalFile).string();
    setup.journal = CRecordJournal::Open(journalPath, error);
    if (!setup.journal)
        return Refused(LaunchStep::Store, error);
    setup.storeCheck = std::make_unique<CStoreCheck>(*setup.store);
    // After the store: the releases that passed are in it.
    if (!CheckRollback(*setup.store, request.allowRollback, setup.source, error))
        return Refused(LaunchStep::Rollback, error);

    setup.options.station = request.stationName.value_or(DefaultStationName());
    if (roster) {
        const std::string rosterText = roster->path + " sha256 " + roster->sha256;
        setup.login = std::make_unique<CStationLogin>(std::move(*roster));
        CAuditWriter audit(*setup.store, setup.options.station);
        if (!audit.Write("", kAuditRosterLoad, rosterText, error))
            return Refused(LaunchStep::Store, error);
        if (request.badge) {
            const std::string& variant = setup.source.recipe.variant;
            const LoginCheck check = setup.login->LogIn(*request.badge, variant, LocalDay(now));
            if (!check.ok) {
                audit.Write(*request.badge, kAuditLoginRefused, check.words, error);
                return Refused(LaunchStep::Login, check.words);
            }
            if (!audit.Write(*request.badge, kAuditLogin, "variant " + variant, error))
                return Refused(LaunchStep::Store, error);
        } else if (request.badgeRequired) {
            return Refused(LaunchStep::Login, kTextLoginNeeded);
        }
        if (!Authorize(request, setup, now, audit, setup.options, error))
            return Refused(LaunchStep::Authorization, error);
    }

    setup.options.operatorName = request.operatorName.value_or(DefaultOperatorName());
    setup.options.toolVersion = kToolVersionText;
    setup.options.release = setup.source.release;
    setup.options.journal = setup.journal.get();
    setup.options.storeCheck = setup.storeCheck.get();
    setup.options.login = setup.login.get();
    setup.options.rework = request.rework;
    return setup;
}
