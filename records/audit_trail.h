#pragma once
// The audit trail: who did what at a station, and when: logins and logouts,
// refused logins, authorizations granted and refused, reworks, passed serials
// refused for want of a rework, bypasses of a process control, recipe or bundle switches and roster
// loads. Each event is written once and never changed (the stores refuse an update or a delete of
// one); a PostgreSQL store keeps events in its local queue while the server
// is away and forwards them with the records, each once (by its id).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What an event records, as the trail names it; a report or a plant's own
// query keys on these, so existing ones never change meaning.
inline constexpr char kAuditLogin[] = "login";
inline constexpr char kAuditLogout[] = "logout";
inline constexpr char kAuditLoginRefused[] = "login_refused";
inline constexpr char kAuditAuthorizationGranted[] = "authorization_granted";
inline constexpr char kAuditAuthorizationRefused[] = "authorization_refused";
inline constexpr char kAuditRework[] = "rework";
inline constexpr char kAuditBypass[] = "bypass";
inline constexpr char kAuditRecipeSwitch[] = "recipe_switch";
inline constexpr char kAuditBundleSwitch[] = "bundle_switch";
inline constexpr char kAuditRosterLoad[] = "roster_load";
// A serial that already passed its recipe refused at a slot (needs rework):
// no record is made of it, so the shift report counts these.
inline constexpr char kAuditAlreadyPassed[] = "already_passed";

struct AuditEvent {
    std::string id;       // unique (UUID text): forwarding is idempotent on it
    std::string time;     // ISO 8601 UTC, as records write it
    std::string station;  // the station's name
    std::string badge;    // whose event; empty when nobody's (a roster load)
    std::string kind;     // one of kAudit...
    std::string what;     // the details, in words (variant, reason, authorizer, file)

    bool operator==(const AuditEvent&) const = default;
};

// Each field set narrows the events (times: the range, as RecordFilter's).
struct AuditFilter {
    std::optional<std::string> since = {};
    std::optional<std::string> until = {};
    std::optional<std::string> badge = {};
    std::optional<std::string> station = {};
};

// An event of `kind` now, with a new id.
AuditEvent NewAuditEvent(const std::string& station, const std::string& badge,
                         const std::string& kind, const std::string& what);
