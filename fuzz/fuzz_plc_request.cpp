// The PLC's requests: arbitrary bytes as the protocol data unit of a
// Modbus request, decoded and applied to a handshake of four slots. Nothing
// may crash, and every answer is a known exception or as many registers as
// were read.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "station/plc/plc_handshake.h"
#include "station/plc/plc_request.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CPlcHandshake handshake(4, kPlcDefaultWatchdog);
    PlcRequest request;
    std::uint8_t exception = DecodePlcRequest(data, size, request);
    std::vector<std::uint16_t> read;
    if (exception == 0)
        exception = handshake.Apply(request, read);
    if (exception > kPlcDeviceFailure)
        std::abort();
    if (exception == 0 && request.function == kPlcReadRegisters && read.size() != request.count)
        std::abort();
    return 0;
}
