#include "records/record_columns.h"

#include <algorithm>
#include <charconv>

#include "base/digest.h"
#include "records/record_fields.h"
#include "records/record_json.h"

namespace {

// A whole number as a store gives it back; empty (a column some store left
// unset) reads as 0.
bool ReadNumber(const std::string& text, std::int64_t& number) {
    number = 0;
    if (text.empty())
        return true;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size();
}

// The settings texts' fields, each with its reference column.
struct SettingsColumn {
    const char* field;
    const char* ref;
    std::string UnitRecord::*text;
};
constexpr SettingsColumn kSettingsColumns[] = {
    {"settings_before", "settings_before_ref", &UnitRecord::settingsBefore},
    {"settings_after", "settings_after_ref", &UnitRecord::settingsAfter},
};

const SettingsColumn* SettingsColumnOf(const RecordField& field) {
    for (const SettingsColumn& column : kSettingsColumns) {
        if (field.text == column.text)
            return &column;
    }
    return nullptr;
}

// What a summary reads in a field's place, or nullptr for a field it reads.
const char* SummaryStandIn(const RecordField& field) {
    if (field.kind == RecordFieldKind::Steps || field.kind == RecordFieldKind::Frames)
        return "'[]'";
    return SettingsColumnOf(field) != nullptr ? "''" : nullptr;
}

}  // namespace

std::vector<std::string> RecordColumnNames() {
    std::vector<std::string> names;
    for (const RecordField& field : kRecordFields) {
        names.emplace_back(field.name);
    }
    return names;
}

std::string RecordColumnList() {
    std::string list;
    for (const RecordField& field : kRecordFields) {
        if (!list.empty())
            list += ", ";
        list += field.name;
    }
    return list;
}

std::vector<std::string> RecordColumnValues(const UnitRecord& record) {
    std::vector<std::string> values;
    values.reserve(std::size(kRecordFields));
    for (const RecordField& field : kRecordFields) {
        switch (field.kind) {
            case RecordFieldKind::Text:
                values.push_back(record.*field.text);
                break;
            case RecordFieldKind::Flag:
                values.emplace_back(record.*field.flag ? "1" : "0");
                break;
            case RecordFieldKind::Number:
                values.push_back(std::to_string(record.*field.number));
                break;
            case RecordFieldKind::Result:
                values.emplace_back(UnitResultName(record.result));
                break;
            case RecordFieldKind::Steps:
                values.push_back(StepsJsonText(record.steps));
                break;
            case RecordFieldKind::Frames:
                values.push_back(FramesJsonText(record.frameTrace));
                break;
        }
    }
    return values;
}

bool RecordFromColumnValues(std::span<std::string> values, UnitRecord& record, std::string& error) {
    if (values.size() != std::size(kRecordFields)) {
        error = "wrong number of columns";
        return false;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const RecordField& field = kRecordFields[i];
        std::string& value = values[i];
        bool ok = true;
        switch (field.kind) {
            case RecordFieldKind::Text:
                record.*field.text = std::move(value);
                break;
            case RecordFieldKind::Flag:
                record.*field.flag = value != "0" && !value.empty();
                break;
            case RecordFieldKind::Number:
                ok = ReadNumber(value, record.*field.number);
                break;
            case RecordFieldKind::Result:
                ok = UnitResultFromName(value, record.result);
                break;
            case RecordFieldKind::Steps:
                ok = StepsFromJsonText(value, record.steps);
                break;
            case RecordFieldKind::Frames:
                ok = FramesFromJsonText(value, record.frameTrace);
                break;
        }
        if (!ok) {
            error = std::string("unreadable ") + field.name + " '" + value + "'";
            return false;
        }
    }
    return true;
}

std::string SettingsTextRef(const std::string& text) {
    return text.empty() ? std::string() : Sha256Hex(text);
}

std::vector<std::pair<std::string, std::string>> SettingsTextsOf(const UnitRecord& record) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const SettingsColumn& column : kSettingsColumns) {
        const std::string& text = record.*column.text;
        std::string ref = SettingsTextRef(text);
        if (ref.empty() || (!texts.empty() && texts.front().second == text))
            continue;
        texts.emplace_back(std::move(ref), text);
    }
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::vector<std::string> StoredColumnNames() {
    std::vector<std::string> names = RecordColumnNames();
    for (const SettingsColumn& column : kSettingsColumns) {
        names.emplace_back(column.ref);
    }
    return names;
}

std::string StoredColumnList() {
    std::string list = RecordColumnList();
    for (const SettingsColumn& column : kSettingsColumns) {
        list += std::string(", ") + column.ref;
    }
    return list;
}

std::vector<std::string> StoredColumnValues(const UnitRecord& record) {
    std::vector<std::string> values = RecordColumnValues(record);
    std::string refs[std::size(kSettingsColumns)];
    for (std::size_t i = 0; i < std::size(kRecordFields); ++i) {
        const SettingsColumn* settings = SettingsColumnOf(kRecordFields[i]);
        if (settings == nullptr)
            continue;
        std::string& ref = refs[settings - kSettingsColumns];
        ref = SettingsTextRef(values[i]);
        // A text whose digest could not be taken stays in the row, as an old
        // row holds it.
        if (!ref.empty())
            values[i].clear();
    }
    values.insert(values.end(), std::begin(refs), std::end(refs));
    return values;
}

std::string StoredSelectList(RecordParts parts) {
    const bool summary = parts == RecordParts::Summary;
    std::string list;
    for (const RecordField& field : kRecordFields) {
        if (!list.empty())
            list += ", ";
        const char* standIn = summary ? SummaryStandIn(field) : nullptr;
        const SettingsColumn* settings = SettingsColumnOf(field);
        if (standIn != nullptr) {
            list += std::string(standIn) + " AS " + field.name;
        } else if (settings == nullptr) {
            list += field.name;
        } else {
            const std::string ref = settings->ref;
            list += "CASE WHEN " + ref + " = '' THEN " + field.name +
                    " ELSE (SELECT text FROM settings_texts WHERE sha256 = " + ref + ") END";
        }
    }
    // A summary names no text, so it has none to miss.
    for (const SettingsColumn& column : kSettingsColumns) {
        list += ", " + std::string(summary ? "'' AS " : "") + column.ref;
    }
    return list;
}

bool RecordFromStoredRow(std::span<std::string> values, UnitRecord& record, std::string& error) {
    constexpr std::size_t kFields = std::size(kRecordFields);
    if (values.size() != kFields + std::size(kSettingsColumns)) {
        error = "wrong number of columns";
        return false;
    }
    if (!RecordFromColumnValues(values.first(kFields), record, error))
        return false;
    for (std::size_t i = 0; i < std::size(kSettingsColumns); ++i) {
        const SettingsColumn& column = kSettingsColumns[i];
        const std::string& ref = values[kFields + i];
        // A kept text is never empty: an empty one with a reference is missing.
        if (!ref.empty() && (record.*column.text).empty()) {
            error = std::string(column.field) + " text " + ref + " is missing from settings_texts";
            return false;
        }
    }
    return true;
}
