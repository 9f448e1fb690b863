#pragma once
// The fields of a UnitRecord as one table: the stores' columns, the CSV
// export's columns and the JSON form's keys all follow it, in its order.
//
// Every field travels as text between the record and a store: flags as "0" or
// "1", the result by its name, the steps and the frame trace as JSON text.

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "records/unit_record.h"

// The column names, in the table's order.
std::vector<std::string> RecordColumnNames();

// Which of a record's fields a query reads.
enum class RecordParts {
    Whole,
    Summary,  // empty settings, steps and frame trace in their place
};

// "id, start_time, ..." for a statement's column list.
std::string RecordColumnList();

// The record's fields as column texts, in the table's order.
std::vector<std::string> RecordColumnValues(const UnitRecord& record);

// Builds a record from column texts in the table's order, taking the texts
// over (a list of thousands of records copies none). False with `error` when
// a value can't be read (a result name or JSON text a store should not
// hold); `record` is then unspecified.
bool RecordFromColumnValues(std::span<std::string> values, UnitRecord& record, std::string& error);

// How a store keeps a record: its row in unit_records holds every field but
// the settings texts, which it names by reference (settings_before_ref and
// settings_after_ref, the texts' SHA-256 in hex) and keeps once each in
// settings_texts. A row written before that holds its texts itself, with
// empty references; a store reads both kinds.

// The reference of a settings text: empty for no settings (and, should the
// digest fail, for a text then kept in the row itself).
std::string SettingsTextRef(const std::string& text);

// The settings texts `record` names, as (reference, text): distinct, none
// empty, in reference order, so that two transactions keeping the same two
// new texts take them in the same order: one may wait for the other, never
// each for the other. A store keeps each in settings_texts (if absent) with
// the record.
std::vector<std::pair<std::string, std::string>> SettingsTextsOf(const UnitRecord& record);

// The columns a store writes, and their texts for `record`: the fields in the
// table's order with the settings texts empty, then the two references.
std::vector<std::string> StoredColumnNames();
std::string StoredColumnList();
std::vector<std::string> StoredColumnValues(const UnitRecord& record);

// What a query of records selects from unit_records: the fields in the
// table's order, each settings text taken from the row or from settings_texts,
// then the two references. A summary's list has the fields it leaves out
// (and the references) as empty values under their names.
std::string StoredSelectList(RecordParts parts = RecordParts::Whole);

// Builds a record from a row of StoredSelectList(). False with `error` also
// when a reference names a text the store does not hold.
bool RecordFromStoredRow(std::span<std::string> values, UnitRecord& record, std::string& error);
