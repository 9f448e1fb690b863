#pragma once
// What the benchmarks that fill a PostgreSQL store share: a command run
// whole, and a field of COPY's text format.

#include <libpq-fe.h>

#include <cstdio>
#include <string>

// Runs `sql` (no rows back); false, said on stderr, when it fails.
inline bool PgCommand(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQresultErrorMessage(result));
    PQclear(result);
    return ok;
}

// A backslash, tab, line feed and carriage return escaped.

inline std::string CopyField(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}
