#include "records/pg_connect.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// How long the kernel may keep sent data unacknowledged before the
// connection counts as lost: a pulled cable must not hang a station.
constexpr char kTcpUserTimeoutMs[] = "10000";

// SQLSTATEs of a server that gave up on a statement or is going away, as
// opposed to one that refuses it.
constexpr const char* kAwayStates[] = {
    "55P03",  // lock_not_available: lock_timeout
    "57014",  // query_canceled: statement_timeout
    "57P01",  // admin_shutdown
    "57P02",  // crash_shutdown
    "57P03",  // cannot_connect_now
};

bool UrlRequiresSsl(const std::string& url) {
    PQconninfoOption* options = PQconninfoParse(url.c_str(), nullptr);
    bool required = false;
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "sslmode") == 0 && o->val != nullptr)
            required =
                std::strncmp(o->val, "require", 7) == 0 || std::strncmp(o->val, "verify-", 7) == 0;
    }
    PQconninfoFree(options);
    return required;
}

// After a failed connection: did anything answer? A server that answered at
// all (an authentication request, an error with a SQLSTATE) refused us.
PgReach WhyNotConnected(const std::string& url, const char* const* keywords,
                        const char* const* values) {
    switch (PQpingParams(keywords, values, 1)) {
        case PQPING_OK:
        case PQPING_NO_ATTEMPT:
            return PgReach::Refused;
        case PQPING_REJECT:
            return PgReach::Away;
        case PQPING_NO_RESPONSE:
            break;
    }
    // libpq itself gives up when the URL requires SSL and the server offers
    // none, which looks like no answer: ask again without SSL.
    if (!UrlRequiresSsl(url))
        return PgReach::Away;
    const std::string timeout = std::to_string(kConnectTimeoutS);
    const char* const plainKeywords[] = {"connect_timeout", "dbname", "sslmode", nullptr};
    const char* const plainValues[] = {timeout.c_str(), url.c_str(), "disable", nullptr};
    return PQpingParams(plainKeywords, plainValues, 1) == PQPING_OK ? PgReach::Refused
                                                                    : PgReach::Away;
}

bool Succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Closes the socket under libpq, which then reads the end of the connection
// and reports it lost.
void Abandon(pg_conn* conn) {
    const int socket = PQsocket(conn);
    if (socket >= 0)
        shutdown(socket, SHUT_RDWR);
    PQconsumeInput(conn);
}

enum class Waited { Connected, Failed, TimedOut, Cancelled };

// The connect time-out in effect: the URL's own connect_timeout, else ours
// (libpq's rule: 0 or none waits without limit; below 2 s counts as 2 s).
int ConnectTimeoutMs(const pg_conn* conn) {
    int seconds = 0;
    PQconninfoOption* options = PQconninfo(const_cast<pg_conn*>(conn));
    for (PQconninfoOption* o = options; o != nullptr && o->keyword != nullptr; ++o) {
        if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val != nullptr)
            seconds = std::atoi(o->val);
    }
    PQconninfoFree(options);
    if (seconds <= 0)
        return -1;
    return std::max(seconds, 2) * 1000;
}

// Drives a connection started with PQconnectStartParams to its end, as
// PQconnectdbParams would, but also ends when `cancelFd` becomes readable.
Waited AwaitConnection(pg_conn* conn, int cancelFd) {
    if (conn == nullptr || PQstatus(conn) == CONNECTION_BAD)
        return Waited::Failed;
    using Clock = std::chrono::steady_clock;
    const int limitMs = ConnectTimeoutMs(conn);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limitMs);
    PostgresPollingStatusType polled = PGRES_POLLING_WRITING;
    for (;;) {
        if (polled == PGRES_POLLING_OK)
            return Waited::Connected;
        if (polled == PGRES_POLLING_FAILED)
            return Waited::Failed;
        int left = -1;
        if (limitMs >= 0) {
            left = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                       .count()));
        }
        pollfd fds[2] = {
            {PQsocket(conn), static_cast<short>(polled == PGRES_POLLING_READING ? POLLIN : POLLOUT),
             0},
            {cancelFd, POLLIN, 0},
        };
        const int ready = poll(fds, cancelFd >= 0 ? 2 : 1, left);
        if (ready < 0 && errno != EINTR)
            return Waited::Failed;
        if (cancelFd >= 0 && (fds[1].revents & POLLIN) != 0)
            return Waited::Cancelled;
        if (ready == 0)
            return Waited::TimedOut;
        if (ready > 0)
            polled = PQconnectPoll(conn);
    }
}

}  // namespace

PgReach PgConnect(const std::string& url, pg_conn*& conn, std::string& error, int cancelFd) {
    const std::string timeout = std::to_string(kConnectTimeoutS);
    // The URL's own settings override the defaults before it, not the
    // encoding after it: the tool's texts are UTF-8, and a record's literals
    // are escaped for UTF-8 (pg_insert.h), which another client encoding
    // (GBK, whose second bytes may be a backslash) would read differently.
    const char* const keywords[] = {"connect_timeout", "tcp_user_timeout", "dbname",
                                    "client_encoding", nullptr};
    const char* const values[] = {timeout.c_str(), kTcpUserTimeoutMs, url.c_str(), "UTF8", nullptr};
    conn = PQconnectStartParams(keywords, values, 1);
    const Waited waited = AwaitConnection(conn, cancelFd);
    if (waited != Waited::Connected) {
        error = conn != nullptr ? PQerrorMessage(conn) : "out of memory";
        if (waited == Waited::Cancelled)
            error = "stopped waiting for the server";
        else if (waited == Waited::TimedOut)
            error = "timeout expired";
        PQfinish(conn);
        conn = nullptr;
        // Only a prompt failure may be a refusal worth asking about; a
        // server that kept silent until the time-out, or a wait ended on
        // purpose, is away.
        return waited == Waited::Failed ? WhyNotConnected(url, keywords, values) : PgReach::Away;
    }
    // The server's notices ("relation ... already exists, skipping") are not
    // the station's to print.
    PQsetNoticeProcessor(
        conn, [](void*, const char*) {}, nullptr);
    // Set here rather than in the URL's options, which a plant may use for
    // its own settings (search_path).
    PGresult* limits = PgExec(conn,
                              "SET statement_timeout = " + std::to_string(kStatementTimeoutMs) +
                                  "; SET lock_timeout = " + std::to_string(kLockTimeoutMs),
                              {}, kReplyTimeoutMs, cancelFd);
    const bool ok = Succeeded(limits);
    const bool away = !ok && PgAway(conn, limits);
    if (!ok)
        error = PQresultErrorMessage(limits);
    PQclear(limits);
    if (ok)
        return PgReach::Connected;
    PQfinish(conn);
    conn = nullptr;
    return away ? PgReach::Away : PgReach::Refused;
}

pg_result* PgExec(pg_conn* conn, const std::string& sql, const std::vector<std::string>& params,
                  int replyTimeoutMs, int cancelFd) {
    int sent = 0;
    if (params.empty()) {
        sent = PQsendQuery(conn, sql.c_str());
    } else {
        std::vector<const char*> values;
        values.reserve(params.size());
        for (const std::string& param : params) {
            values.push_back(param.c_str());
        }
        sent = PQsendQueryParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0);
    }
    if (sent == 0)
        return PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(replyTimeoutMs);
    // The first failed result of several statements, else the last one.
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(conn) == 0) {
            PGresult* result = PQgetResult(conn);
            if (result == nullptr)
                return kept != nullptr ? kept : PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
            if (kept == nullptr || Succeeded(kept)) {
                PQclear(kept);
                kept = result;
            } else {
                PQclear(result);
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fds[2] = {{PQsocket(conn), POLLIN, 0}, {cancelFd, POLLIN, 0}};
        int ready = 0;
        if (left > 0 && fds[0].fd >= 0)
            ready = poll(fds, cancelFd >= 0 ? 2 : 1, static_cast<int>(left));
        if (ready > 0 && cancelFd >= 0 && (fds[1].revents & POLLIN) != 0) {
            // Cancelled: a short grace, then as if the reply time-out had passed.
            cancelFd = -1;
            deadline = std::min(deadline, Clock::now() + std::chrono::milliseconds(kStopGraceMs));
            continue;
        }
        if (ready == 0) {
            PQclear(kept);
            Abandon(conn);
            while (PGresult* rest = PQgetResult(conn)) {
                PQclear(rest);
            }
            return PQmakeEmptyPGresult(conn, PGRES_FATAL_ERROR);
        }
        // A failure here leaves libpq's error result to collect above.
        PQconsumeInput(conn);
    }
}

bool PgAway(pg_conn* conn, const pg_result* result) {
    if (PQstatus(conn) != CONNECTION_OK)
        return true;
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (state == nullptr)
        return false;
    // Class 08: connection exceptions.
    if (std::strncmp(state, "08", 2) == 0)
        return true;
    for (const char* away : kAwayStates) {
        if (std::strcmp(state, away) == 0)
            return true;
    }
    return false;
}
