#pragma once
// The recall filters a plant asks of its records (`records list` with one
// filter), each narrowed to what one record holds; the benchmarks time each
// with one day.

#include <functional>
#include <vector>

#include "records/record_store.h"

struct BenchRecall {
    const char* name;  // the filter as `records list` takes it
    std::function<void(RecordFilter&, const UnitRecord&)> narrow;
};

inline std::vector<BenchRecall> BenchRecalls() {
    return {
        {"--version",
         [](RecordFilter& f, const UnitRecord& r) { f.versionAfter = r.versionAfter; }},
        {"--package-sha256",
         [](RecordFilter& f, const UnitRecord& r) { f.packageSha256 = r.packageSha256; }},
        {"--recipe-sha256",
         [](RecordFilter& f, const UnitRecord& r) { f.recipeSha256 = r.recipeSha256; }},
        {"--variant", [](RecordFilter& f, const UnitRecord& r) { f.variant = r.variant; }},
        {"--station", [](RecordFilter& f, const UnitRecord& r) { f.station = r.station; }},
        {"--result fail", [](RecordFilter& f, const UnitRecord&) { f.result = UnitResult::Fail; }},
    };
}
