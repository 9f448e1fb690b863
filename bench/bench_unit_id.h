#pragma once
// A filled record's id as a station's would be (a random UUID's length and
// look, in no order), the same for the same index from run to run, so the
// row and its unique index weigh what a station's do.

#include <cstdio>
#include <string>

inline std::string BenchUnitId(long index) {
    const unsigned long long mixed = static_cast<unsigned long long>(index) * 0x9E3779B97F4A7C15ull;
    char id[40];
    std::snprintf(id, sizeof id, "%08llx-0000-4000-8000-%012lx", mixed >> 32, index);
    return id;
}
