#pragma once
// Authorizations: a team leader or an engineer, by badge and PIN, allows
// what a station does beyond the routine (a rework of a box that passed, a
// bypass of a process control such as running an older release), with a
// reason from a short list. Five wrong PINs in a row lock the badge for five
// minutes, whatever PIN comes next. Pure but for CPinLockout's memory.
//
// Threads: CPinLockout from any thread (m_mutex guards its map); the rest is
// pure.

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "station/people/roster.h"

// What is authorized, and the role it needs.
enum class AuthorizedAct {
    Rework,    // a box whose serial passed the recipe, run again: team leader
    Rollback,  // a release older than one that passed: engineer
};
const char* AuthorizedActName(AuthorizedAct act);  // kAuthorizedRework, ...
Role NeededRole(AuthorizedAct act);

// The reasons an authorizer chooses from, in the operator's words; the last
// ("其他") needs a text of the authorizer's own.
const std::vector<std::string>& AuthorizationReasons();
// The reason as a record keeps it from `reason` (one of the list's words, or
// its code: customer_return, retest_after_repair, engineering, other) and
// `text` (required for 其他, kept after it: "其他: TEXT"). False with `error`.
bool AuthorizationReasonText(const std::string& reason, const std::string& text, std::string& kept,
                             std::string& error);

// An authorization granted, as the records keep it.
struct Authorization {
    std::string badge;
    std::string name;
    std::string reason;  // as AuthorizationReasonText keeps it
};

inline constexpr int kPinAttempts = 5;
inline constexpr std::chrono::minutes kPinLockTime{5};

// Wrong PINs by badge.
class CPinLockout {
public:
    using Clock = std::chrono::system_clock;
    // When `badge` is locked at `now`: the time the lock ends; else epoch.
    Clock::time_point LockedUntil(const std::string& badge, Clock::time_point now) const;
    // A wrong PIN at `now`; the fifth in a row locks the badge.
    void Failed(const std::string& badge, Clock::time_point now);
    // A right PIN: the count starts again.
    void Succeeded(const std::string& badge);

    // The counts as a file keeps them (JSON), so a lock outlasts the process
    // that counted: each `vornak-cli station` is one. Load takes a missing or
    // unreadable file as no counts (a damaged file must not lock anyone out
    // of authorizing for good); Save replaces the file whole.
    void Load(const std::string& path);
    bool Save(const std::string& path, std::string& error) const;

private:
    struct Entry {
        int failures = 0;
        Clock::time_point lockedUntil{};
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

struct AuthorizationCheck {
    bool granted = false;
    Authorization authorization;  // when granted
    bool wrongPin = false;        // refused for its PIN (counted against the badge)
    bool locked = false;          // refused as the badge is locked
    std::string words;            // why it was refused; Chinese first
};

// Whether `badge` with `pin` may authorize `act` at `now` (the lockout's
// clock; `today` the local date the qualification is judged on), for
// `reason` (as AuthorizationReasonText keeps it). Every check but the PIN's
// comes first, so a PIN is verified (and counted) only for a badge that
// could authorize.
AuthorizationCheck CheckAuthorization(const Roster& roster, CPinLockout& lockout,
                                      const std::string& badge, const std::string& pin,
                                      AuthorizedAct act, const std::string& reason,
                                      CPinLockout::Clock::time_point now,
                                      const CalendarDate& today);
