#include "records/pg_insert.h"

#include "records/record_columns.h"
#include "records/record_fields.h"
#include "records/record_queries.h"

namespace {

// An escape-string literal: means the same whatever the server's
// standard_conforming_strings.
void AppendLiteral(std::string& sql, const std::string& value) {
    const std::string text = PgUtf8Text(value);
    sql.reserve(sql.size() + text.size() + 4);
    sql += "E'";
    for (const char c : text) {
        if (c == '\'' || c == '\\')
            sql += c;
        sql += c;
    }
    sql += '\'';
}

}  // namespace

std::string PgInsertInOneTripSql(const UnitRecord& record, bool refuseIfPassed) {
    const std::vector<std::string> values = StoredColumnValues(record);
    std::string sql = "SELECT pg_advisory_xact_lock(hashtextextended(";
    AppendLiteral(sql, record.serial + '\x1f' + record.recipeSha256);
    sql += ", 0));\nWITH present AS (SELECT EXISTS (SELECT 1 FROM unit_records WHERE id = ";
    AppendLiteral(sql, record.id);
    sql += ") AS stored), last AS (SELECT (SELECT result FROM unit_records WHERE serial = ";
    AppendLiteral(sql, record.serial);
    sql += " AND recipe_sha256 = ";
    AppendLiteral(sql, record.recipeSha256);
    sql += " ORDER BY start_time DESC, seq DESC LIMIT 1) AS result), ";
    // Whether the record goes in; its settings texts go in on the same terms.
    std::string adding = " present, last WHERE NOT present.stored";
    if (refuseIfPassed)
        adding += std::string(" AND last.result IS DISTINCT FROM '") +
                  UnitResultName(UnitResult::Pass) + "'";
    const auto texts = SettingsTextsOf(record);
    if (!texts.empty()) {
        sql +=
            "kept AS (INSERT INTO settings_texts (sha256, text) SELECT t.sha256, t.text FROM "
            "(VALUES ";
        for (std::size_t i = 0; i < texts.size(); ++i) {
            sql += i > 0 ? ", (" : "(";
            AppendLiteral(sql, texts[i].first);
            sql += ", ";
            AppendLiteral(sql, texts[i].second);
            sql += ")";
        }
        sql += ") AS t (sha256, text)," + adding + " ON CONFLICT (sha256) DO NOTHING), ";
    }
    sql += "added AS (INSERT INTO unit_records (" + StoredColumnList() + ") SELECT ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            sql += ", ";
        AppendLiteral(sql, values[i]);
        // In a SELECT the literals are text; the integer columns take numbers.
        if (i < std::size(kRecordFields)) {
            const RecordFieldKind kind = kRecordFields[i].kind;
            if (kind == RecordFieldKind::Flag || kind == RecordFieldKind::Number)
                sql += "::bigint";
        }
    }
    sql += " FROM" + adding +
           " ON CONFLICT (id) DO NOTHING RETURNING 1) SELECT present.stored, "
           "COALESCE(last.result, ''), (SELECT count(*) FROM added) FROM present, last";
    return sql;
}

InsertResult PgInsertInOneTrip(CPgConnection& connection, const UnitRecord& record,
                               bool requirePassFree) {
    const bool refuseIfPassed = requirePassFree && record.result == UnitResult::Pass;
    std::vector<RecordRow> rows;
    std::string error;
    if (!connection.Query({PgInsertInOneTripSql(record, refuseIfPassed), {}}, rows, error))
        return InsertResult::Failed(connection.Fault(), error);
    if (rows.size() != 1 || rows.front().size() != 3)
        return InsertResult::Failed(StoreFault::Other, "unexpected answer to the insert");
    const RecordRow& row = rows.front();
    // Not added, the id not there before, and the last run passed: refused.
    // (Not added with the id there: stored already, which succeeds.)
    if (row[0] != "t" && row[2] == "0" && refuseIfPassed &&
        InterlockFromLastRun(row[1].empty() ? std::nullopt : std::optional(row[1])) ==
            InterlockState::Passed) {
        return {InsertOutcome::AlreadyPassed, StoreFault::None,
                "serial " + record.serial + " already passed this recipe"};
    }
    return {InsertOutcome::Stored};
}
