#pragma once
// CLoginBar: who is logged in at the station window, and the 退出登录 button.
// It owns the station's CStationLogin (the stations' options point at it); a
// scan that matches a badge of the roster is a login (TakeScan), anything
// else is left to the window as a variant. Every login, refused login and
// logout goes to the store's audit trail off the GUI thread, in order.
//
// Threads: the GUI thread, but for the audit appends on its own lane.

#include <QWidget>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/qt/background_work.h"
#include "records/audit_trail.h"
#include "records/report/report_shifts.h"
#include "station/people/authorization.h"
#include "station/people/station_login.h"
#include "station/release/station_source.h"

class IRecordStore;
class QLabel;
class QPushButton;
class QTimer;

// Logs the person out after this long without a scan or a unit, unless told
// otherwise (SetAutoLogout).
inline constexpr std::chrono::minutes kDefaultIdleLogout{30};

class CLoginBar : public QWidget {
    Q_OBJECT
public:
    // `store` must outlive the bar. Wrong PINs are counted in `lockoutFile`
    // (beside the store), as the command line counts them.
    CLoginBar(std::unique_ptr<CStationLogin> login, IRecordStore& store, std::string station,
              std::string lockoutFile, QWidget* parent = nullptr);
    ~CLoginBar() override;

    const CStationLogin& Login() const { return *m_login; }
    // A scan that is a badge of the roster logs that person in for `variant`
    // (or says why not) and returns true; false for anything else.
    bool TakeScan(const std::string& scan, const std::string& variant);
    void LogOut();

    // Asks a team leader or engineer (CAuthorizationDialog) to allow the
    // rework of `serial`, checks badge, PIN and reason off the GUI thread,
    // and calls `granted` with the authorization; a refusal is said. Both go
    // to the audit trail.
    void AskRework(const std::string& serial, std::function<void(Authorization)> granted);

    // The station switched to `source` (a scanned variant): a recipe or
    // bundle switch in the audit trail, by whoever is logged in.
    void AuditSwitch(const StationSource& source);

    // Logs out after `idle` without activity (zero: never) and when a shift
    // of `shifts` ends (none: never).
    void SetAutoLogout(std::chrono::minutes idle, std::optional<ShiftSchedule> shifts);
    // Something was done at the station (a unit ran): the idle time starts again.
    void Touch();
    // Logs out when the idle time has passed or a shift ended by `now`; the
    // bar's timer asks this every few seconds.
    void CheckAutoLogout(std::chrono::system_clock::time_point now);

signals:
    // What the operator should read: a login refused (`problem`), or done.
    void said(const QString& text, bool problem);

private:
    void ShowWho();
    void LogOutBecause(const char* words);
    void Audit(const std::string& badge, const char* kind, const std::string& what);
    void WriteNext();

    std::unique_ptr<CStationLogin> m_login;
    IRecordStore& m_store;
    const std::string m_station;
    std::deque<AuditEvent> m_pending;  // waiting for the lane
    const std::string m_lockoutFile;
    // Read and written on the authorization lane only, one job at a time.
    CPinLockout m_lockout;
    std::chrono::minutes m_idle = kDefaultIdleLogout;
    std::optional<ShiftSchedule> m_shifts;
    std::chrono::system_clock::time_point m_lastActivity;
    std::chrono::system_clock::time_point m_shiftStart;  // of the login
    QTimer* m_autoLogout = nullptr;
    QLabel* m_who = nullptr;
    QPushButton* m_logout = nullptr;
    // Last: it goes first, joining its thread before what that uses.
    CBackgroundWork m_work;
};
