#include "station/plc/plc_request.h"

namespace {

// The protocol's bounds on one request's registers.
constexpr std::uint16_t kMaxReadCount = 125;
constexpr std::uint16_t kMaxWriteCount = 123;

std::uint16_t Word(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]);
}

}  // namespace

std::uint8_t DecodePlcRequest(const std::uint8_t* pdu, std::size_t size, PlcRequest& request) {
    request = PlcRequest{};
    if (size < 1)
        return kPlcIllegalFunction;
    request.function = pdu[0];
    switch (request.function) {
        case kPlcReadRegisters:
        case kPlcWriteRegister:
        case kPlcWriteRegisters:
            break;
        default:
            return kPlcIllegalFunction;
    }
    if (size < 5)
        return kPlcIllegalValue;
    request.address = Word(pdu + 1);
    if (request.function == kPlcWriteRegister) {
        request.count = 1;
        request.values.push_back(Word(pdu + 3));
        return 0;
    }
    request.count = Word(pdu + 3);
    if (request.function == kPlcReadRegisters)
        return request.count >= 1 && request.count <= kMaxReadCount ? 0 : kPlcIllegalValue;
    if (request.count < 1 || request.count > kMaxWriteCount || size < 6 ||
        pdu[5] != request.count * 2 || size < 6 + std::size_t{pdu[5]}) {
        return kPlcIllegalValue;
    }
    for (std::uint16_t i = 0; i < request.count; ++i)
        request.values.push_back(Word(pdu + 6 + 2 * i));
    return 0;
}
