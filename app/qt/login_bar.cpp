#include "app/qt/login_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <system_error>

#include "app/qt/to_qstring.h"
#include "records/record_store.h"
#include "res/people_texts.h"

namespace {

constexpr char kAuditLane[] = "audit";

CalendarDate Today() {
    return LocalDateAt(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count());
}

}  // namespace

CLoginBar::CLoginBar(std::unique_ptr<CStationLogin> login, IRecordStore& store, std::string station,
                     QWidget* parent)
    : QWidget(parent), m_login(std::move(login)), m_store(store), m_station(std::move(station)) {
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
