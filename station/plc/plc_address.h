#pragma once
// Where the station listens for its PLC: "ADDRESS:PORT", or the port alone
// (":PORT" or "PORT") for 127.0.0.1, so nothing outside the machine reaches
// the handshake unless the plant writes another address out. The address is
// an IPv4 address in dotted form; "0.0.0.0" listens on every interface.
// Port 0 lets the system choose a free port (the server says which).

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kPlcDefaultAddress[] = "127.0.0.1";

struct PlcAddress {
    std::string address = kPlcDefaultAddress;
    std::uint16_t port = 0;
};

// False with a one-line `error` for anything else.
bool ParsePlcAddress(std::string_view text, PlcAddress& plc, std::string& error);
std::string PlcAddressText(const PlcAddress& plc);  // "127.0.0.1:1502"
