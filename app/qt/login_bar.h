#pragma once
// CLoginBar: who is logged in at the station window, and the 退出登录 button.
// It owns the station's CStationLogin (the stations' options point at it); a
// scan that matches a badge of the roster is a login (TakeScan), anything
// else is left to the window as a variant. Every login, refused login and
// logout goes to the store's audit trail off the GUI thread, in order.
//
// Threads: the GUI thread, but for the audit appends on its own lane.

#include <QWidget>
#include <deque>
#include <memory>
#include <string>

#include "app/qt/background_work.h"
#include "records/audit_trail.h"
#include "station/people/station_login.h"

class IRecordStore;
class QLabel;
class QPushButton;

class CLoginBar : public QWidget {
    Q_OBJECT
public:
    // `store` must outlive the bar.
    CLoginBar(std::unique_ptr<CStationLogin> login, IRecordStore& store, std::string station,
              QWidget* parent = nullptr);
    ~CLoginBar() override;

    const CStationLogin& Login() const { return *m_login; }
    // A scan that is a badge of the roster logs that person in for `variant`
    // (or says why not) and returns true; false for anything else.
    bool TakeScan(const std::string& scan, const std::string& variant);
    void LogOut();

signals:
    // What the operator should read: a login refused (`problem`), or done.
    void said(const QString& text, bool problem);

private:
    void ShowWho();
    void Audit(const std::string& badge, const char* kind, const std::string& what);
    void WriteNext();

    std::unique_ptr<CStationLogin> m_login;
    IRecordStore& m_store;
    const std::string m_station;
    std::deque<AuditEvent> m_pending;  // waiting for the lane
    QLabel* m_who = nullptr;
    QPushButton* m_logout = nullptr;
    // Last: it goes first, joining its thread before what that uses.
    CBackgroundWork m_work;
};
