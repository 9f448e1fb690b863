#pragma once
// The numbers a PLC reads in a slot's reason register for the records'
// reason codes (records/unit_record.h, kReason...). A PLC program keys on
// them, so a number, once given, never changes meaning: a new code gets the
// next free number, and docs/plc.md lists the same table.

#include <cstdint>
#include <string_view>

#include "records/unit_record.h"

struct PlcReason {
    const char* code;
    std::uint16_t number;
};

inline constexpr PlcReason kPlcReasons[] = {
    {kReasonNoBox, 1},          {kReasonNoReply, 2},
    {kReasonBoxRefused, 3},     {kReasonVersionMismatch, 4},
    {kReasonVerifyMismatch, 5}, {kReasonPackageMismatch, 6},
    {kReasonPortError, 7},      {kReasonFileError, 8},
    {kReasonAlreadyPassed, 9},  {kReasonDuplicateSerial, 10},
    {kReasonAborted, 11},       {kReasonIncompatibleBox, 12},
    {kReasonRecordError, 13},
};

// Shown for a failure whose code the table does not hold (a code newer than
// the table): the PLC still sees FAIL, with a reason it can flag.
inline constexpr std::uint16_t kPlcReasonOther = 999;

// 0 for no code (a pass), the table's number, else kPlcReasonOther.
std::uint16_t PlcReasonNumber(std::string_view code);
