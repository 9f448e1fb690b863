#include "station/plc/plc_address.h"

#include <arpa/inet.h>

#include <charconv>

bool ParsePlcAddress(std::string_view text, PlcAddress& plc, std::string& error) {
    PlcAddress parsed;
    std::string_view portText = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        portText = text.substr(colon + 1);
        if (colon > 0)
            parsed.address = std::string(text.substr(0, colon));
    }
    in_addr ignored{};
    if (inet_pton(AF_INET, parsed.address.c_str(), &ignored) != 1) {
        error = "bad PLC address '" + std::string(text) +
                "': give ADDRESS:PORT with an IPv4 address, or the port alone";
        return false;
    }
    unsigned port = 0;
    const char* end = portText.data() + portText.size();
    const auto [ptr, ec] = std::from_chars(portText.data(), end, port);
    if (portText.empty() || ec != std::errc() || ptr != end || port > 65535) {
        error = "bad PLC port in '" + std::string(text) + "': give 0 to 65535";
        return false;
    }
    parsed.port = static_cast<std::uint16_t>(port);
    plc = parsed;
    return true;
}

std::string PlcAddressText(const PlcAddress& plc) {
    return plc.address + ":" + std::to_string(plc.port);
}
