#pragma once
// The roster: the people who may work at a station, by the text their badge
// scan gives, with their role, the variants they are qualified for and until
// when, and (for team leaders and engineers) the hash of their PIN.
//
// Principles of operation. LoadRoster reads the file with the guards the
// recipes have (a regular file, a size limit, no NUL, control or invisible
// characters in a text) and refuses a file that anyone but its owner may
// write, as ssh refuses such key files: whoever may write the roster may make
// themselves an engineer. Every key is checked; errors name the file, the
// line and the key ("FILE:LINE: person[2].role: what is wrong"). Pure: no
// threads, no port.

#include <cstdint>
#include <string>
#include <vector>

// Each role may do what the one before it may.
enum class Role {
    Operator,    // runs units of the variants they are qualified for
    TeamLeader,  // also authorizes a rework
    Engineer,    // also authorizes a bypass of a process control (a rollback)
};

// "operator", "team_leader", "engineer".
const char* RoleName(Role role);
bool RoleFromName(const std::string& name, Role& role);
// Whether `role` may do what `needed` may.
inline bool RoleAtLeast(Role role, Role needed) {
    return static_cast<int>(role) >= static_cast<int>(needed);
}

// A calendar date, compared as a whole.
struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    auto operator<=>(const CalendarDate&) const = default;
};
// "2027-06-30".
std::string CalendarDateText(const CalendarDate& date);
// The local date at `seconds` since the epoch.
CalendarDate LocalDateAt(std::int64_t seconds);

struct Person {
    std::string badge;  // the text a scan of the badge gives
    std::string name;
    Role role = Role::Operator;
    // Variants this person may run: a whole variant ("BCM-A1"), a family
    // prefix ending in '*' ("BCM-A*"), or "*" for every variant.
    std::vector<std::string> qualified;
    CalendarDate until;   // the last day the qualification holds
    std::string pinHash;  // empty for an operator without a PIN
    int line = 0;         // where the person's table starts in the file

    bool operator==(const Person&) const = default;
};

struct Roster {
    std::string path;
    std::string sha256;  // of the file's bytes, for the audit trail
    std::vector<Person> people;
};

// A roster file is never larger than this.
inline constexpr std::size_t kMaxRosterBytes = 1 << 20;

// The roster a station reads when it is given none, when that file exists.
inline constexpr char kDefaultRosterPath[] = "/etc/vornak/roster.toml";

// Reads and checks the roster at `path`. False with a one-line message in
// `error` ("FILE:LINE: KEY: what is wrong", or "FILE: ..." for the file as a
// whole); `roster` is then unspecified.
bool LoadRoster(const std::string& path, Roster& roster, std::string& error);

// The person whose badge is `badge`, or null.
const Person* FindPerson(const Roster& roster, const std::string& badge);

// Whether one of `qualified`'s entries takes `variant`.
bool QualifiedFor(const Person& person, const std::string& variant);
