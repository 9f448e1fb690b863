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
    // A list reads only what its lines show, as `records list` does.
    const auto asList = [](auto narrow) {
        return [narrow](RecordFilter& f, const UnitRecord& r) {
            narrow(f, r);
            f.summary = true;
        };
    };
    return {
        {"--version",
         asList([](RecordFilter& f, const UnitRecord& r) { f.versionAfter = r.versionAfter; })},
        {"--package-sha256",
         asList([](RecordFilter& f, const UnitRecord& r) { f.packageSha256 = r.packageSha256; })},
        {"--recipe-sha256",
         asList([](RecordFilter& f, const UnitRecord& r) { f.recipeSha256 = r.recipeSha256; })},
        {"--variant", asList([](RecordFilter& f, const UnitRecord& r) { f.variant = r.variant; })},
        {"--station", asList([](RecordFilter& f, const UnitRecord& r) { f.station = r.station; })},
        {"--result fail",
         asList([](RecordFilter& f, const UnitRecord&) { f.result = UnitResult::Fail; })},
    };
}
