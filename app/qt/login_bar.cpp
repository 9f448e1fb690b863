#include "app/qt/login_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <system_error>

#include "app/qt/authorization_dialog.h"
#include "app/qt/to_qstring.h"
#include "records/record_store.h"
#include "res/people_texts.h"

namespace {

constexpr char kAuditLane[] = "audit";
constexpr char kAuthorizeLane[] = "authorize";
// How often the automatic logout looks at the clock.
constexpr int kAutoLogoutCheckMs = 5000;

CalendarDate Today() {
    return LocalDateAt(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}

}  // namespace

CLoginBar::CLoginBar(std::unique_ptr<CStationLogin> login, IRecordStore& store, std::string station,
                     std::string lockoutFile, QWidget* parent)
    : QWidget(parent),
      m_login(std::move(login)),
      m_store(store),
      m_station(std::move(station)),
      m_lockoutFile(std::move(lockoutFile)) {
    m_lockout.Load(m_lockoutFile);
    m_autoLogout = new QTimer(this);
    m_autoLogout->setInterval(kAutoLogoutCheckMs);
    connect(m_autoLogout, &QTimer::timeout, this,
            [this] { CheckAutoLogout(std::chrono::system_clock::now()); });
    m_autoLogout->start();
    m_who = new QLabel(this);
    m_who->setObjectName(QStringLiteral("loggedIn"));
    m_logout = new QPushButton(ToQString(kTextLogout), this);
    m_logout->setObjectName(QStringLiteral("logout"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_who, 1);
    row->addWidget(m_logout);
    connect(m_logout, &QPushButton::clicked, this, [this] { LogOut(); });
    ShowWho();
}

CLoginBar::~CLoginBar() {
    m_work.JoinAll();
}

bool CLoginBar::TakeScan(const std::string& scan, const std::string& variant) {
    if (FindPerson(m_login->People(), scan) == nullptr)
        return false;
    const std::optional<Person> before = m_login->Current();
    const LoginCheck check = m_login->LogIn(scan, variant, Today());
    if (!check.ok) {
        Audit(scan, kAuditLoginRefused, check.words);
        emit said(ToQString(check.words), true);
        return true;
    }
    if (before && before->badge != scan)
        Audit(before->badge, kAuditLogout, "");
    if (!before || before->badge != scan)
        Audit(scan, kAuditLogin, "variant " + variant);
    const auto now = std::chrono::system_clock::now();
    m_lastActivity = now;
    if (m_shifts)
        m_shiftStart = ShiftOf(*m_shifts, now).start;
    ShowWho();
    emit said(ToQString(kTextLoggedIn + PersonWords(*check.person)), false);
    return true;
}

void CLoginBar::LogOut() {
    const std::optional<Person> before = m_login->Current();
    m_login->LogOut();
    if (before)
        Audit(before->badge, kAuditLogout, "");
    ShowWho();
}

void CLoginBar::ShowWho() {
    const std::optional<Person> who = m_login->Current();
    m_who->setText(who ? ToQString(kTextLoggedIn + PersonWords(*who))
                       : ToQString(kTextLoginNeeded));
    m_logout->setEnabled(who.has_value());
}

void CLoginBar::Audit(const std::string& badge, const char* kind, const std::string& what) {
    m_pending.push_back(NewAuditEvent(m_station, badge, kind, what));
    WriteNext();
}

void CLoginBar::WriteNext() {
    if (m_pending.empty() || m_work.Busy(kAuditLane))
        return;
    AuditEvent event = m_pending.front();
    m_pending.pop_front();
    try {
        m_work.Start(kAuditLane, [this, event]() -> std::function<void()> {
            std::string error;
            const bool written = m_store.AppendAudit(event, error);
            return [this, written, error] {
                if (!written)
                    emit said(ToQString(kTextAuditNotWritten + error), true);
                WriteNext();
            };
        });
    } catch (const std::system_error& e) {
        emit said(ToQString(kTextAuditNotWritten) + QString::fromLocal8Bit(e.what()), true);
    }
}

void CLoginBar::AuditSwitch(const StationSource& source) {
    const std::optional<Person> who = m_login->Current();
    const Recipe& recipe = source.recipe;
    std::string what =
        "variant " + recipe.variant + " recipe " + recipe.name + " sha256 " + recipe.sha256;
    if (source.release)
        what += " release " + std::to_string(source.release->number) + " bundle " +
                source.release->bundleId;
    Audit(who ? who->badge : "", source.release ? kAuditBundleSwitch : kAuditRecipeSwitch, what);
}

void CLoginBar::LogOutBecause(const char* words) {
    LogOut();
    emit said(ToQString(words), false);
}

void CLoginBar::SetAutoLogout(std::chrono::minutes idle, std::optional<ShiftSchedule> shifts) {
    m_idle = idle;
    m_shifts = std::move(shifts);
    if (m_shifts)
        m_shiftStart = ShiftOf(*m_shifts, std::chrono::system_clock::now()).start;
}

void CLoginBar::Touch() {
    m_lastActivity = std::chrono::system_clock::now();
}

void CLoginBar::CheckAutoLogout(std::chrono::system_clock::time_point now) {
    if (!m_login->Current())
        return;
    if (m_shifts && ShiftOf(*m_shifts, now).start != m_shiftStart)
        LogOutBecause(kTextShiftLogout);
    else if (m_idle.count() > 0 && now - m_lastActivity >= m_idle)
        LogOutBecause(kTextIdleLogout);
}

void CLoginBar::AskRework(const std::string& serial, std::function<void(Authorization)> granted) {
    if (m_work.Busy(kAuthorizeLane))
        return;
    CAuthorizationDialog dialog(ToQString(kTextReworkOfSerial + serial), this);
    dialog.setObjectName(QStringLiteral("authorizationDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    std::string reason, error;
    if (!AuthorizationReasonText(dialog.Reason(), dialog.ReasonText(), reason, error)) {
        emit said(ToQString(error), true);
        return;
    }
    const std::string badge = dialog.Badge();
    const std::string pin = dialog.Pin();
    const std::string operatorBadge = m_login->Current() ? m_login->Current()->badge : "-";
    try {
        m_work.Start(
            kAuthorizeLane,
            [this, badge, pin, reason, serial, operatorBadge, granted]() -> std::function<void()> {
                const auto now = std::chrono::system_clock::now();
                const AuthorizationCheck check = CheckAuthorization(
                    m_login->People(), m_lockout, badge, pin, AuthorizedAct::Rework, reason, now,
                    LocalDateAt(
                        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch())
                            .count()));
                std::string saveError;
                const bool counted = !check.wrongPin || m_lockout.Save(m_lockoutFile, saveError);
                if (check.granted)
                    m_lockout.Save(m_lockoutFile, saveError);
                return [this, check, counted, saveError, badge, serial, operatorBadge, granted] {
                    const std::string what =
                        "rework of serial " + serial + " by " + badge + " for " + operatorBadge;
                    if (!check.granted || !counted) {
                        Audit(badge, kAuditAuthorizationRefused, what + ": " + check.words);
                        emit said(ToQString(check.words + (counted ? "" : "; " + saveError)), true);
                        return;
                    }
                    Audit(badge, kAuditAuthorizationGranted,
                          what + ", reason " + check.authorization.reason);
                    emit said(ToQString(kTextAuthorizationGranted + check.authorization.name +
                                        " (" + badge + ")"),
                              false);
                    granted(check.authorization);
                };
            });
    } catch (const std::system_error& e) {
        emit said(ToQString(kTextAuthorizationRefused) + QString::fromLocal8Bit(e.what()), true);
    }
}
