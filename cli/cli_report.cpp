#include "cli/cli_report.h"

#include "cli/cli_options.h"
#include "cli/cli_text_escape.h"
#include "records/report/shift_report.h"

int RunRecordsReport(IRecordStore& store, const RecordFilter& filter, const ShiftSchedule& shifts,
                     const std::string& path, std::FILE* err) {
    std::size_t units = 0;
    std::string error;
    if (!WriteRecordsReport(store, filter, shifts, path, units, error)) {
        PrintCliMessage(err, error);
        return kExitFailure;
    }
    std::fprintf(err, "report of %zu records written to %s\n", units,
                 EscapeForOutput(path).c_str());
    return kExitSuccess;
}
