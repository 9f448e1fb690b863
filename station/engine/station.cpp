#include "station/engine/station.h"

#include <chrono>
#include <utility>

#include "link/port_choice.h"
#include "link/port_failure.h"
#include "records/unit_id.h"
#include "res/people_texts.h"
#include "res/station_texts.h"
#include "station/engine/unit_run.h"

CStation::CStation(const Recipe& recipe, IRecordStore& store, IStationObserver& observer,
                   StationOptions options)
    : m_recipe(recipe),
      m_store(store),
      m_observer(observer),
      m_options(std::move(options)),
      m_box(m_link, m_options.timing),
      m_storeGate(store, m_options.requireServer) {
    m_link.SetDiagnosticStream(m_options.diagnostics);
    m_link.SetTraceHook([this](bool outgoing, const std::uint8_t* bytes, std::size_t n) {
        m_recorder.Record(outgoing, bytes, n);
        if (m_options.trace)
            m_options.trace(outgoing, bytes, n);
    });
    m_box.SetAbortCheck([this] { return AbortCheck(); });
    m_storeGate.Watch(m_options.storeCheck);
    m_storeGate.Journal(m_options.journal);
}

CStation::~CStation() {
    m_link.SetTraceHook(nullptr);
    m_link.Disconnect();
}

CStation::StopEffect CStation::RequestStop() {
    const int requests = m_stopRequests.fetch_add(1) + 1;
    m_stopSignal.Signal();
    m_removalWake.Signal();
    if (!m_inUnit.load())
        return StopEffect::EndsNow;
    return requests >= 2 ? StopEffect::AbortsTheUnit : StopEffect::EndsAfterTheUnit;
}

void CStation::Emit(StationEvent event) {
    event.slot = m_options.slot;
    event.unitId = m_unitId;
    m_observer.OnStationEvent(event);
}

bool CStation::AbortCheck() const {
    return m_stopRequests.load() >= 2;
}

namespace {

// The operator's words for what keeps a slot's port from being used.
const char* PortProblemWords(const BoxWaitResult& attempt) {
    if (!attempt.failure)
        return kTextPortChoiceProblem;
    switch (attempt.failure->kind) {
        case PortFailureKind::PermissionDenied:
            return kTextPortNoPermission;
        case PortFailureKind::Busy:
            return kTextPortBusy;
        case PortFailureKind::Gone:
            return kTextPortGone;
        case PortFailureKind::NotSerial:
            return kTextPortNotSerial;
        case PortFailureKind::None:
        case PortFailureKind::Other:
            break;
    }
    return kTextPortUnusable;
}

}  // namespace

void CStation::SayPortProblem(const BoxWaitResult& attempt) {
    // Said once, not at every probe: an adapter not plugged in yet is what
    // waiting is for, but the operator should know what the slot waits on.
    std::string problem = attempt.pick.problem;
    if (attempt.failure) {
        PortPick where = attempt.pick;
        if (where.path.empty())
            where.path = attempt.failure->path;
        problem = PortPickLabel(where) + ": " + PortFailureText(*attempt.failure);
    }
    if (problem == m_portProblem)
        return;
    const bool wasSaid = !m_portProblem.empty();
    m_portProblem = problem;
    StationEvent notice;
    notice.kind = StationEventKind::Notice;
    if (!problem.empty()) {
        // Chinese first, the technical cause after.
        notice.text = std::string(PortProblemWords(attempt)) + " / " + problem;
    } else if (wasSaid) {
        // What was said no longer holds: the message line should not keep it.
        notice.text = kTextPortBack;
    } else {
        return;
    }
    Emit(notice);
}

BoxWaitOptions CStation::WaitOptions() {
    BoxWaitOptions wait;
    wait.reprobe = std::chrono::milliseconds(m_options.probeIntervalMs);
    // The operator unplugs one of the adapters; the slot waits for that.
    wait.endWhenAmbiguous = false;
    wait.onMiss = [this](const BoxWaitResult& attempt) { SayPortProblem(attempt); };
    return wait;
}

bool CStation::WaitForBox() {
    StationEvent waiting;
    waiting.kind = StationEventKind::Waiting;
    waiting.text = PortChoiceKey(m_options.port);
    Emit(waiting);
    const BoxWaitResult result = ::WaitForBox(m_link, m_options.port, WaitOptions(), m_stopSignal);
    if (result.end != BoxWaitEnd::Answered)
        return false;
    m_portPath = result.pick.path;
    SayPortProblem(BoxWaitResult{});  // a problem said before is over
    return true;
}

void CStation::RequestRework(const std::string& serial,
                             std::optional<Authorization> authorization) {
    {
        std::lock_guard lock(m_reworkMutex);
        m_rework = {serial, std::move(authorization)};
    }
    m_removalWake.Signal();
}

CStation::ReworkRequest CStation::TakeRework() {
    std::lock_guard lock(m_reworkMutex);
    return std::exchange(m_rework, ReworkRequest{});
}

bool CStation::ReworkAsked() const {
    std::lock_guard lock(m_reworkMutex);
    return !m_rework.serial.empty();
}

std::optional<Person> CStation::FitPerson(std::string& refusal) const {
    std::optional<Person> person = m_options.login->Current();
    refusal = kTextLoginNeeded;
    if (!person)
        return person;
    // Checked at each unit: the recipe may have changed since the login, and
    // a qualification may end during a shift.
    const LoginCheck check =
        CheckLogin(m_options.login->People(), person->badge, m_recipe.variant,
                   LocalDateAt(std::chrono::duration_cast<std::chrono::seconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count()));
    if (check.ok)
        return person;
    refusal = check.words;
    return std::nullopt;
}

bool CStation::PersonPresent(std::optional<Person>& person) {
    if (m_options.login == nullptr)
        return true;
    std::string said;
    for (;;) {
        std::string refusal;
        person = FitPerson(refusal);
        if (person)
            return true;
        if (refusal != said) {
            StationEvent notice;
            notice.kind = StationEventKind::Notice;
            notice.text = refusal;
            Emit(notice);
            said = refusal;
        }
        // The stop signal stays set once raised, so a stop ends the wait.
        if (m_stopSignal.Wait(static_cast<int>(m_options.probeIntervalMs)) || StopRequested())
            return false;
    }
}

bool CStation::WaitForRemoval() {
    const std::chrono::milliseconds interval(m_options.probeIntervalMs);
    for (;;) {
        // Cleared before looking: a request either is seen here or wakes the
        // wait below.
        m_removalWake.Clear();
        if (StopRequested())
            return false;
        if (ReworkAsked())
            return true;
        if (::WaitForRemoval(m_link, kRemovalMisses, interval, m_removalWake) ==
            RemovalWaitEnd::Removed) {
            break;
        }
    }
    // A rework asked for a box that is gone lapses.
    TakeRework();
    StationEvent e;
    e.kind = StationEventKind::Removed;
    Emit(e);
    return true;
}

UnitRecord CStation::Commit(const UnitOutcome& outcome, bool& stored) {
    stored = false;
    if (!outcome.store)
        return outcome.record;
    const UnitRecord& record = outcome.record;
    const bool requirePassFree = record.result == UnitResult::Pass && !record.rework;
    const InsertResult inserted = m_store.Insert(record, requirePassFree);
    if (inserted) {
        stored = true;
        return record;
    }
    // Not stored, so not shown as passed: another station may have passed
    // the serial meanwhile, or the store failed.
    UnitRecord shown = record;
    shown.result = UnitResult::Fail;
    shown.failedStep = kStepRecord;
    if (inserted.outcome == InsertOutcome::AlreadyPassed) {
        shown.reasonCode = kReasonAlreadyPassed;
        shown.reasonText = kTextRecordFailed + inserted.message;
        return shown;
    }
    // A fault of the store, not a refusal: said in words, and the record of
    // what the operator saw is stored before the next box is taken.
    shown.reasonCode = kReasonRecordError;
    shown.reasonText = kTextRecordFailed + StoreErrorWords(inserted);
    m_storeGate.Hold(shown, inserted);
    return shown;
}

void CStation::Audit(const UnitRecord& record, const char* kind, const std::string& what) {
    std::string error;
    const AuditEvent event = NewAuditEvent(
        m_options.station, record.operatorBadge, kind,
        "serial " + record.serial + " unit " + record.id + " variant " + record.variant + what);
    // The unit's own outcome stands either way: a trail that can't take the
    // event is said.
    if (!m_store.AppendAudit(event, error)) {
        StationEvent notice;
        notice.kind = StationEventKind::Notice;
        notice.text = kTextAuditNotWritten + error;
        Emit(notice);
    }
}

bool CStation::StoreOpen() {
    const bool open = m_storeGate.WaitUntilOpen(
        [this](const std::string& text) {
            StationEvent notice;
            notice.kind = StationEventKind::Notice;
            notice.text = text;
            Emit(notice);
        },
        // The stop signal stays set once raised, so a stop ends every pause.
        [this](std::uint32_t ms) {
            // The gate sleeps only while shut: the PLC sees NOT_READY meanwhile.
            if (m_options.plc != nullptr)
                m_options.plc->SetHold(m_options.plcSlot, kPlcHoldStore, true);
            return !m_stopSignal.Wait(static_cast<int>(ms)) && !StopRequested();
        });
    if (m_options.plc != nullptr)
        m_options.plc->SetHold(m_options.plcSlot, kPlcHoldStore, !open);
    return open;
}

std::string CStation::PortText() const {
    const std::string key = PortChoiceKey(m_options.port);
    return key.empty() ? "COM" + std::to_string(m_link.ConnectedPortNumber()) : key;
}

PortIdentity CStation::AnsweredPort() const {
    // A scan, or a numbered port, leaves no path: the link knows the number.
    return m_portPath.empty() ? DescribePort(m_link.ConnectedPortNumber())
                              : DescribePortPath(m_portPath);
}

std::optional<UnitResult> CStation::Run() {
    const std::optional<UnitResult> last = Loop();
    if (m_options.serials != nullptr)
        m_options.serials->Release(m_options.slot);
    return last;
}

bool CStation::WaitForBoxLeftBehind() {
    // A box counts as gone, as for a removal, only when probes in a row over
    // that many intervals went unanswered.
    BoxWaitOptions wait = WaitOptions();
    wait.limit = std::chrono::milliseconds(m_options.probeIntervalMs) * (kRemovalMisses - 1);
    const BoxWaitResult found = ::WaitForBox(m_link, m_options.port, wait, m_stopSignal);
    if (found.end == BoxWaitEnd::Cancelled)
        return false;
    if (found.end != BoxWaitEnd::Answered)
        return true;
    std::string serial;
    if (!m_box.ReadSerial(serial) || serial != m_options.leftSerial)
        return true;  // another box: it runs as any new one
    return WaitForRemoval();
}

UnitRecord CStation::RunUnit(bool boxAnswered, const std::optional<Person>& person) {
    m_unitId = NewUnitId();
    StationEvent start;
    start.kind = StationEventKind::UnitStart;
    start.text = PortText();
    Emit(start);
    const PortIdentity port = AnsweredPort();

    CUnitRun unit(m_recipe, m_store, m_box, m_recorder, m_options,
                  [this](StationEvent e) { Emit(std::move(e)); });
    ReworkRequest rework = TakeRework();
    unit.AllowReworkOf(std::move(rework.serial));
    unit.AuthorizeRework(std::move(rework.authorization));
    if (person)
        unit.RunBy(*person);
    const UnitOutcome outcome =
        boxAnswered ? unit.Run(m_unitId, port) : unit.RunWithoutBox(m_unitId, port);
    m_inUnit = false;
    m_recorder.Clear();

    bool stored = false;
    UnitRecord shown = Commit(outcome, stored);
    if (stored && shown.rework && !shown.authorizedBy.empty()) {
        Audit(shown, kAuditRework,
              ", authorized by " + shown.authorizedName + " (" + shown.authorizedBy + "), reason " +
                  shown.authorizationReason);
    }
    // A passed serial refused makes no record: the trail keeps that it came.
    if (!stored && shown.reasonCode == kReasonAlreadyPassed)
        Audit(shown, kAuditAlreadyPassed, "");
    StationEvent end;
    end.kind = StationEventKind::UnitEnd;
    end.record = &shown;
    end.stored = stored;
    Emit(end);
    return shown;
}

std::optional<UnitResult> CStation::Loop() {
    if (m_options.plc != nullptr)
        return PlcLoop();
    std::optional<UnitResult> last;
    // With a roster a bypass is someone's decision, recorded: without it not
    // one box is run.
    if (m_options.login != nullptr && m_options.release && m_options.release->rollback &&
        !m_options.rollbackAuthorization) {
        StationEvent notice;
        notice.kind = StationEventKind::Notice;
        notice.text = kTextRollbackNotAuthorized;
        Emit(notice);
        return last;
    }
    // Nobody unfit for the recipe gets a box probed, nor a unit started:
    // asked again once the box is there, as they may have logged out.
    std::optional<Person> person;
    if (!PersonPresent(person))
        return last;
    if (!m_options.leftSerial.empty() && !WaitForBoxLeftBehind())
        return last;
    for (;;) {
        m_unitId.clear();
        if (m_options.serials != nullptr)
            m_options.serials->Release(m_options.slot);
        if (!PersonPresent(person) || !WaitForBox() || !StoreOpen() || !PersonPresent(person))
            return last;
        m_inUnit = true;
        if (StopRequested()) {
            m_inUnit = false;
            return last;
        }
        last = RunUnit(true, person).result;

        if (m_options.once || StopRequested())
            return last;
        // A record the store failed to take is stored before anything else.
        if (!StoreOpen() || !WaitForRemoval())
            return last;
    }
}

bool CStation::PortGone() {
    // Looking a by-path or USB choice up walks the system's ports: once a
    // re-probe interval is enough for a hold the PLC sees.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_portLookedAt >= kReprobeInterval) {
        m_portLookedAt = now;
        m_portGone = m_options.port.kind != PortChoice::Kind::AnyPort &&
                     ChosenDeviceNow(m_options.port).empty();
    }
    return m_portGone;
}

bool CStation::PersonFitNow() {
    if (m_options.login == nullptr)
        return true;
    std::string refusal;
    const bool fit = FitPerson(refusal).has_value();
    if (!fit && refusal != m_personProblem) {
        StationEvent notice;
        notice.kind = StationEventKind::Notice;
        notice.text = refusal;
        Emit(notice);
    }
    m_personProblem = fit ? std::string() : refusal;
    return fit;
}

bool CStation::WaitForPlcStart() {
    CPlcHandshake& plc = *m_options.plc;
    StationEvent waiting;
    waiting.kind = StationEventKind::Waiting;
    waiting.text = PortChoiceKey(m_options.port);
    waiting.startsByPlc = true;
    Emit(waiting);
    for (;;) {
        // Nothing is sent to the box here: the port is only looked up, so
        // the PLC hears NOT_READY when its adapter is gone.
        if (StopRequested() || !StoreOpen())
            return false;
        plc.SetHold(m_options.plcSlot, kPlcHoldPort, PortGone());
        plc.SetHold(m_options.plcSlot, kPlcHoldNoPerson, !PersonFitNow());
        switch (plc.WaitForStart(m_options.plcSlot, m_stopSignal,
                                 static_cast<int>(m_options.probeIntervalMs))) {
            case CPlcHandshake::StartWait::Started:
                return true;
            case CPlcHandshake::StartWait::Stopped:
                return false;
            case CPlcHandshake::StartWait::TimedOut:
                break;
        }
    }
}

bool CStation::LookForBoxOnce() {
    // Not one probe alone: as for a removal, a box counts as absent only when
    // probes in a row over that many intervals went unanswered, so one lost
    // reply does not fail a unit NO_BOX.
    BoxWaitOptions wait = WaitOptions();
    wait.limit = std::chrono::milliseconds(m_options.probeIntervalMs) * (kRemovalMisses - 1);
    const BoxWaitResult result = ::WaitForBox(m_link, m_options.port, wait, m_stopSignal);
    if (result.end != BoxWaitEnd::Answered) {
        // The unit then fails at identify with NO_BOX: nothing is connected.
        m_link.Disconnect();
        m_portPath.clear();
        return false;
    }
    m_portPath = result.pick.path;
    SayPortProblem(BoxWaitResult{});
    return true;
}

std::optional<UnitResult> CStation::PlcLoop() {
    CPlcHandshake& plc = *m_options.plc;
    const std::size_t slot = m_options.plcSlot;
    std::optional<UnitResult> last;
    plc.SetHold(slot, kPlcHoldNoStation, false);
    for (;;) {
        m_unitId.clear();
        if (m_options.serials != nullptr)
            m_options.serials->Release(m_options.slot);
        if (!WaitForPlcStart())
            break;
        // A START taken is run to its result, however soon a stop follows:
        // the PLC waits for it.
        m_inUnit = true;
        // The START was taken only while someone fit was logged in.
        std::optional<Person> person;
        if (m_options.login != nullptr) {
            std::string refusal;
            person = FitPerson(refusal);
        }
        const UnitRecord shown = RunUnit(LookForBoxOnce(), person);
        last = shown.result;
        // Committed (or held by the store gate) before the PLC hears of it.
        plc.PostResult(slot, shown.result == UnitResult::Pass, shown.reasonCode, shown.serial);
        if (m_options.once) {
            plc.WaitForAck(slot, m_stopSignal);
            break;
        }
        if (StopRequested())
            break;
    }
    plc.SetHold(slot, kPlcHoldNoStation, true);
    return last;
}
