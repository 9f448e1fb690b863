#pragma once
// CStationLogin: the station's roster and who is logged in at it now. A
// front end logs people in and out (a badge scan, --badge, 退出登录, an idle
// time); the stations' unit loops read who it is before each unit. The
// roster never changes while it lives.
//
// Threads: any. m_mutex guards m_person only.

#include <mutex>
#include <optional>
#include <string>

#include "station/people/login_check.h"
#include "station/people/roster.h"

class CStationLogin {
public:
    explicit CStationLogin(Roster roster) : m_roster(std::move(roster)) {}
    CStationLogin(const CStationLogin&) = delete;
    CStationLogin& operator=(const CStationLogin&) = delete;

    const Roster& People() const { return m_roster; }

    // Checks `badge` for `variant` on `today` (CheckLogin); when it may log
    // in, it is the person logged in from now on, in place of whoever was.
    // A refused badge leaves the login as it was.
    LoginCheck LogIn(const std::string& badge, const std::string& variant,
                     const CalendarDate& today);
    void LogOut();
    // Who is logged in; none when nobody is.
    std::optional<Person> Current() const;

private:
    const Roster m_roster;
    mutable std::mutex m_mutex;
    std::optional<Person> m_person;
};
