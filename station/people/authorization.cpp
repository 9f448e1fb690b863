#include "station/people/authorization.h"

#include <nlohmann/json.hpp>

#include "base/file_replace.h"
#include "base/regular_file.h"
#include "records/unit_record.h"
#include "res/people_texts.h"
#include "station/people/login_check.h"
#include "station/people/pin_hash.h"

namespace {

struct ReasonRow {
    const char* code;
    const char* words;
};
constexpr ReasonRow kReasons[] = {
    {"customer_return", kTextReasonCustomerReturn},
    {"retest_after_repair", kTextReasonRetestAfterRepair},
    {"engineering", kTextReasonEngineering},
    {"other", kTextReasonOther},
};

const char* RoleWords(Role role) {
    switch (role) {
        case Role::Operator:
            return kTextRoleOperator;
        case Role::TeamLeader:
            return kTextRoleTeamLeader;
        case Role::Engineer:
            return kTextRoleEngineer;
    }
    return kTextRoleOperator;
}

AuthorizationCheck Refused(std::string words) {
    AuthorizationCheck check;
    check.words = kTextAuthorizationRefused + std::move(words);
    return check;
}

}  // namespace

const char* AuthorizedActName(AuthorizedAct act) {
    return act == AuthorizedAct::Rework ? kAuthorizedRework : kAuthorizedRollback;
}

Role NeededRole(AuthorizedAct act) {
    return act == AuthorizedAct::Rework ? Role::TeamLeader : Role::Engineer;
}

const std::vector<std::string>& AuthorizationReasons() {
    static const std::vector<std::string> reasons = [] {
        std::vector<std::string> list;
        for (const ReasonRow& row : kReasons)
            list.push_back(row.words);
        return list;
    }();
    return reasons;
}

bool AuthorizationReasonText(const std::string& reason, const std::string& text, std::string& kept,
                             std::string& error) {
    if (reason.empty()) {
        error = std::string(kTextReasonMissing) +
                " (reason: 客户退回|返修后复测|工程验证|其他, or " +
                "customer_return|retest_after_repair|engineering|other)";
        return false;
    }
    for (const ReasonRow& row : kReasons) {
        if (reason != row.code && reason != row.words)
            continue;
        const bool other = std::string(row.code) == "other";
        if (other && text.empty()) {
            error = std::string(kTextReasonOtherNeedsText) + " (reason \"other\" needs a text)";
            return false;
        }
        kept = other ? std::string(row.words) + ": " + text : row.words;
        return true;
    }
    error = std::string(kTextReasonUnknown) + " (unknown reason \"" + reason + "\")";
    return false;
}

CPinLockout::Clock::time_point CPinLockout::LockedUntil(const std::string& badge,
                                                        Clock::time_point now) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(badge);
    if (it == m_entries.end() || it->second.lockedUntil <= now)
        return {};
    return it->second.lockedUntil;
}

void CPinLockout::Failed(const std::string& badge, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    Entry& entry = m_entries[badge];
    // A lock that ran out starts the count again.
    if (entry.lockedUntil != Clock::time_point{} && entry.lockedUntil <= now)
        entry = Entry{};
    if (++entry.failures >= kPinAttempts)
        entry.lockedUntil = now + kPinLockTime;
}

void CPinLockout::Succeeded(const std::string& badge) {
    std::lock_guard lock(m_mutex);
    m_entries.erase(badge);
}

void CPinLockout::Load(const std::string& path) {
    constexpr std::size_t kMaxLockoutBytes = 1 << 20;
    std::string text;
    int error = 0;
    if (!ReadRegularFile(path, kMaxLockoutBytes, text, error))
        return;
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (!j.is_object())
        return;
    std::lock_guard lock(m_mutex);
    for (const auto& [badge, value] : j.items()) {
        if (!value.is_object() || !value.value("failures", nlohmann::json()).is_number_integer() ||
            !value.value("locked_until", nlohmann::json()).is_number_integer())
            continue;
        Entry entry;
        entry.failures = value["failures"].get<int>();
        entry.lockedUntil =
            Clock::time_point(std::chrono::seconds(value["locked_until"].get<long long>()));
        m_entries[badge] = entry;
    }
}

bool CPinLockout::Save(const std::string& path, std::string& error) const {
    nlohmann::json j = nlohmann::json::object();
    {
        std::lock_guard lock(m_mutex);
        for (const auto& [badge, entry] : m_entries) {
            j[badge] = {{"failures", entry.failures},
                        {"locked_until", std::chrono::duration_cast<std::chrono::seconds>(
                                             entry.lockedUntil.time_since_epoch())
                                             .count()}};
        }
    }
    return ReplaceFileWhole(
        path, j.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", error);
}

AuthorizationCheck CheckAuthorization(const Roster& roster, CPinLockout& lockout,
                                      const std::string& badge, const std::string& pin,
                                      AuthorizedAct act, const std::string& reason,
                                      CPinLockout::Clock::time_point now,
                                      const CalendarDate& today) {
    const Person* person = FindPerson(roster, badge);
    if (person == nullptr)
        return Refused(kTextUnknownBadge + badge + " (badge not in the roster " + roster.path +
                       ")");
    const Role needed = NeededRole(act);
    if (!RoleAtLeast(person->role, needed))
        return Refused(PersonWords(*person) + kTextRoleTooLow + RoleWords(needed) + " (" +
                       RoleName(person->role) + " may not authorize " + AuthorizedActName(act) +
                       ", it needs " + RoleName(needed) + ")");
    if (person->until < today)
        return Refused(PersonWords(*person) + kTextAuthorizerExpired + " (qualification ended " +
                       CalendarDateText(person->until) + ")");
    if (reason.empty())
        return Refused(std::string(kTextReasonMissing) + " (no reason given)");
    if (lockout.LockedUntil(badge, now) != CPinLockout::Clock::time_point{}) {
        AuthorizationCheck check =
            Refused(std::string(kTextBadgeLocked) + " (badge " + badge + " locked after " +
                    std::to_string(kPinAttempts) + " wrong PINs)");
        check.locked = true;
        return check;
    }
    if (!VerifyPin(pin, person->pinHash)) {
        lockout.Failed(badge, now);
        const bool locked = lockout.LockedUntil(badge, now) != CPinLockout::Clock::time_point{};
        AuthorizationCheck check =
            Refused(PersonWords(*person) + " " + kTextWrongPin +
                    (locked ? std::string(", ") + kTextBadgeLocked : std::string()) +
                    " (wrong PIN" + (locked ? ", badge locked" : "") + ")");
        check.wrongPin = true;
        check.locked = locked;
        return check;
    }
    lockout.Succeeded(badge);
    AuthorizationCheck check;
    check.granted = true;
    check.authorization = {person->badge, person->name, reason};
    return check;
}
