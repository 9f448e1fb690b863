#pragma once
// A record into PostgreSQL in one round trip: the interlock's lock on the
// serial and recipe, then one statement that checks the id and the serial's
// last run and inserts the record and its settings texts (record_columns.h),
// sent together as one simple query. The server runs
// them as one implicit transaction, committed when the last succeeds and
// rolled back when one fails; the lock holds until that end, and the
// statement after it takes its own snapshot (READ COMMITTED), so it sees the
// pass of a station that held the lock first, as InsertRecord()'s separate
// statements do (record_algorithms.h).
//
// The values go in the text as escaped literals (E'...'), which the simple
// query needs; a text that is not UTF-8 or holds a NUL is mended first, as
// for a parameter (pg_connection.h).
//
// Threads: whoever holds the connection (the store's lock).

#include <string>

#include "records/pg_connection.h"
#include "records/record_store.h"

// The statements' text for `record`; `refuseIfPassed` is the pass-free check
// (requirePassFree and a passing record). Its last result is one row: whether
// the id was stored already ("t"/"f"), the serial's last result through the
// recipe (empty: never ran) and how many rows the insert added ("0"/"1").
std::string PgInsertInOneTripSql(const UnitRecord& record, bool refuseIfPassed);

// As InsertRecord(connection, record, requirePassFree, {}): Stored (also for
// an id already stored), AlreadyPassed, or a Fault of the kind the connection
// took from the SQLSTATE; connection.Away() tells whether the server is away.
InsertResult PgInsertInOneTrip(CPgConnection& connection, const UnitRecord& record,
                               bool requirePassFree);
