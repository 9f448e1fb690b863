#include "records/audit_trail.h"

#include <chrono>

#include "records/record_time.h"
#include "records/unit_id.h"

AuditEvent NewAuditEvent(const std::string& station, const std::string& badge,
                         const std::string& kind, const std::string& what) {
    return {NewUnitId(), RecordTimeText(std::chrono::system_clock::now()), station, badge, kind,
            what};
}
