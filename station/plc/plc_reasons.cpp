#include "station/plc/plc_reasons.h"

std::uint16_t PlcReasonNumber(std::string_view code) {
    if (code.empty())
        return 0;
    for (const PlcReason& reason : kPlcReasons) {
        if (code == reason.code)
            return reason.number;
    }
    return kPlcReasonOther;
}
