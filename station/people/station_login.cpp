#include "station/people/station_login.h"

LoginCheck CStationLogin::LogIn(const std::string& badge, const std::string& variant,
                                const CalendarDate& today) {
    LoginCheck check = CheckLogin(m_roster, badge, variant, today);
    if (check.ok) {
        std::lock_guard lock(m_mutex);
        m_person = *check.person;
    }
    return check;
}

void CStationLogin::LogOut() {
    std::lock_guard lock(m_mutex);
    m_person.reset();
}

std::optional<Person> CStationLogin::Current() const {
    std::lock_guard lock(m_mutex);
    return m_person;
}
