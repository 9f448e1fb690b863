#pragma once
// A Modbus request as the PLC server takes it: the protocol data unit (the
// function code and what follows it, without the TCP header) read into the
// function, the first register, the register count and, for writes, the
// values. Holding registers only: read (3), write one (6), write several (16).
//
// No threads, no state: the server decodes on its own thread.

#include <cstddef>
#include <cstdint>
#include <vector>

// Modbus function codes the station answers.
inline constexpr std::uint8_t kPlcReadRegisters = 3;
inline constexpr std::uint8_t kPlcWriteRegister = 6;
inline constexpr std::uint8_t kPlcWriteRegisters = 16;

// Modbus exception codes the station answers with.
inline constexpr std::uint8_t kPlcIllegalFunction = 1;
inline constexpr std::uint8_t kPlcIllegalAddress = 2;
inline constexpr std::uint8_t kPlcIllegalValue = 3;
inline constexpr std::uint8_t kPlcDeviceFailure = 4;

struct PlcRequest {
    std::uint8_t function = 0;
    std::uint16_t address = 0;
    std::uint16_t count = 0;
    std::vector<std::uint16_t> values;  // writes: `count` of them
};

// 0 when `pdu` (`size` bytes) is a request the station knows, else the
// exception to answer: an unknown function, or a count or length out of the
// protocol's bounds.
std::uint8_t DecodePlcRequest(const std::uint8_t* pdu, std::size_t size, PlcRequest& request);
