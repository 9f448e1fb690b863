#include "station/people/login_check.h"

#include "res/people_texts.h"

namespace {

std::string QualifiedList(const Person& person) {
    std::string list;
    for (const std::string& entry : person.qualified)
        list += (list.empty() ? "" : ", ") + entry;
    return list.empty() ? "none" : list;
}

}  // namespace

std::string PersonWords(const Person& person) {
    return person.name + " (" + person.badge + ")";
}

LoginCheck CheckLogin(const Roster& roster, const std::string& badge, const std::string& variant,
                      const CalendarDate& today) {
    LoginCheck check;
    check.person = FindPerson(roster, badge);
    if (check.person == nullptr) {
        check.words = std::string(kTextLoginRefused) + kTextUnknownBadge + badge +
                      " (badge not in the roster " + roster.path + ")";
        return check;
    }
    const Person& p = *check.person;
    if (p.until < today) {
        const std::string until = CalendarDateText(p.until);
        check.words = std::string(kTextLoginRefused) + PersonWords(p) +
                      kTextQualificationEndedBefore + until + kTextQualificationEndedAfter +
                      " (qualification ended " + until + ")";
        return check;
    }
    if (!QualifiedFor(p, variant)) {
        check.words = std::string(kTextLoginRefused) + PersonWords(p) + kTextNotQualifiedBefore +
                      variant + " (not qualified for variant " + variant +
                      "; qualified: " + QualifiedList(p) + ")";
        return check;
    }
    check.ok = true;
    return check;
}
