#include "station/people/roster.h"

#include <sys/stat.h>
#include <toml++/toml.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <set>

#include "base/digest.h"
#include "base/regular_file.h"
#include "base/utf8_text.h"
#include "station/config/toml_file.h"
#include "station/people/pin_hash.h"

namespace {

constexpr char kPersonKey[] = "person";
const std::set<std::string> kTopKeys = {kPersonKey};
const std::set<std::string> kPersonKeys = {"badge", "name", "role", "qualified", "until", "pin"};

// Read size for the file.
constexpr std::size_t kReadChunk = 64 * 1024;

// Throws out of the checks with the message; caught once in LoadRoster.
struct RosterError {
    std::string message;
};

// "0664".
std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The roster's bytes, read from one descriptor whose mode is checked first,
// so the file checked is the file read.
std::string ReadGuarded(const std::string& path) {
    const CFileDescriptor file(OpenRegularFile(path));
    if (file.Get() < 0)
        throw RosterError{path + ": cannot read the file: " + FileErrorText(errno)};
    struct stat st {};
    if (fstat(file.Get(), &st) != 0)
        throw RosterError{path + ": cannot read the file: " + FileErrorText(errno)};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw RosterError{path + ": mode " + ModeText(st.st_mode) +
                          " lets others than its owner write it; refused (chmod go-w " + path +
                          ")"};
    std::string bytes;
    char buffer[kReadChunk];
    for (;;) {
        const ssize_t n = read(file.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw RosterError{path + ": cannot read the file: " + FileErrorText(errno)};
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxRosterBytes)
            throw RosterError{path + ": cannot read the file: " + FileErrorText(EFBIG)};
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

class CRosterReader {
public:
    CRosterReader(const std::string& path, Roster& roster) : m_path(path), m_roster(roster) {}

    void Read() {
        const std::string bytes = ReadGuarded(m_path);
        toml::table root;
        try {
            root = toml::parse(bytes, m_path);
        } catch (const toml::parse_error& e) {
            throw RosterError{TomlParseErrorText(m_path, e)};
        }
        m_roster = Roster{};
        m_roster.path = m_path;
        m_roster.sha256 = Sha256Hex(bytes);
        for (auto&& [key, node] : root) {
            if (!kTopKeys.contains(std::string(key.str())))
                Fail(&node, std::string(key.str()), "unknown key");
        }
        const toml::node* people = root.get(kPersonKey);
        if (people == nullptr)
            Fail(nullptr, kPersonKey, "no [[person]] in the roster");
        const toml::array* list = people->as_array();
        if (list == nullptr || !list->is_array_of_tables())
            Fail(people, kPersonKey, "must be tables ([[person]])");
        std::set<std::string> badges;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string prefix = std::string(kPersonKey) + "[" + std::to_string(i + 1) + "]";
            Person person = ReadPerson(*list->get(i)->as_table(), prefix);
            if (!badges.insert(person.badge).second)
                Fail(list->get(i)->as_table()->get("badge"), prefix + ".badge",
                     "badge \"" + person.badge + "\" is already another person's");
            m_roster.people.push_back(std::move(person));
        }
    }

private:
    [[noreturn]] void Fail(const toml::node* node, const std::string& key,
                           const std::string& what) const {
        throw RosterError{TomlErrorText(m_path, node, key, what)};
    }

    std::string Text(const toml::node& node, const std::string& key) const {
        const auto value = node.value<std::string>();
        if (!node.is_string() || !value)
            Fail(&node, key, "must be a string");
        if (value->empty())
            Fail(&node, key, "must not be empty");
        // An escape can put any character here; it would end up in records
        // and on the operator's screen.
        if (const std::string control = FirstControlCharacter(*value); !control.empty())
            Fail(&node, key, "must hold no NUL or control character (" + control + ")");
        if (const std::string invisible = FirstInvisibleCharacter(*value); !invisible.empty())
            Fail(&node, key,
                 "must hold no invisible or direction-changing character (" + invisible + ")");
        return *value;
    }

    std::string RequiredText(const toml::table& table, const std::string& key,
                             const std::string& prefix) const {
        const toml::node* node = table.get(key);
        if (node == nullptr)
            Fail(&table, prefix + "." + key, "missing");
        return Text(*node, prefix + "." + key);
    }

    Person ReadPerson(const toml::table& table, const std::string& prefix) const {
        for (auto&& [key, node] : table) {
            if (!kPersonKeys.contains(std::string(key.str())))
                Fail(&node, prefix + "." + std::string(key.str()), "unknown key");
        }
        Person person;
        person.line = static_cast<int>(table.source().begin.line);
        person.badge = RequiredText(table, "badge", prefix);
        // A scan's text is compared whole; blanks around it would never match.
        if (person.badge.find_first_of(" \t") != std::string::npos)
            Fail(table.get("badge"), prefix + ".badge", "must hold no blank");
        person.name = RequiredText(table, "name", prefix);
        const std::string role = RequiredText(table, "role", prefix);
        if (!RoleFromName(role, person.role))
            Fail(table.get("role"), prefix + ".role",
                 "must be \"operator\", \"team_leader\" or \"engineer\"");
        ReadQualified(table, prefix, person);
        ReadUntil(table, prefix, person);
        if (const toml::node* pin = table.get("pin")) {
            person.pinHash = Text(*pin, prefix + ".pin");
            if (!IsPinHash(person.pinHash))
                Fail(pin, prefix + ".pin",
                     "must be a PIN hash as `vornak-cli roster pin` prints it, never the PIN");
        } else if (person.role != Role::Operator) {
            Fail(&table, prefix + ".pin",
                 std::string("missing: a ") + RoleName(person.role) + " authorizes with a PIN");
        }
        return person;
    }

    void ReadQualified(const toml::table& table, const std::string& prefix, Person& person) const {
        const std::string key = prefix + ".qualified";
        const toml::node* node = table.get("qualified");
        if (node == nullptr)
            Fail(&table, key, "missing");
        const toml::array* list = node->as_array();
        if (list == nullptr)
            Fail(node, key, "must be a list of variants or family prefixes");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string entry = Text(*list->get(i), key);
            // A '*' anywhere but at the end would read as a pattern it is not.
            if (const std::size_t star = entry.find('*');
                star != std::string::npos && star + 1 != entry.size())
                Fail(list->get(i), key,
                     "\"" + entry + "\": '*' may only end a family prefix (\"BCM-A*\")");
            person.qualified.push_back(entry);
        }
    }

    void ReadUntil(const toml::table& table, const std::string& prefix, Person& person) const {
        const std::string key = prefix + ".until";
        const toml::node* node = table.get("until");
        if (node == nullptr)
            Fail(&table, key, "missing");
        const auto date = node->value<toml::date>();
        if (!node->is_date() || !date)
            Fail(node, key, "must be a date (until = 2027-06-30)");
        person.until = {date->year, date->month, date->day};
    }

    const std::string& m_path;
    Roster& m_roster;
};

}  // namespace

const char* RoleName(Role role) {
    switch (role) {
        case Role::Operator:
            return "operator";
        case Role::TeamLeader:
            return "team_leader";
        case Role::Engineer:
            return "engineer";
    }
    return "operator";
}

bool RoleFromName(const std::string& name, Role& role) {
    for (Role r : {Role::Operator, Role::TeamLeader, Role::Engineer}) {
        if (name == RoleName(r)) {
            role = r;
            return true;
        }
    }
    return false;
}

std::string CalendarDateText(const CalendarDate& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year % 10000, date.month % 100,
                  date.day % 100);
    return text;
}

CalendarDate LocalDateAt(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

bool LoadRoster(const std::string& path, Roster& roster, std::string& error) {
    try {
        CRosterReader(path, roster).Read();
        return true;
    } catch (const RosterError& e) {
        error = e.message;
        return false;
    }
}

const Person* FindPerson(const Roster& roster, const std::string& badge) {
    for (const Person& person : roster.people) {
        if (person.badge == badge)
            return &person;
    }
    return nullptr;
}

bool QualifiedFor(const Person& person, const std::string& variant) {
    for (const std::string& entry : person.qualified) {
        if (!entry.empty() && entry.back() == '*') {
            if (variant.rfind(entry.substr(0, entry.size() - 1), 0) == 0)
                return true;
        } else if (entry == variant) {
            return true;
        }
    }
    return false;
}
