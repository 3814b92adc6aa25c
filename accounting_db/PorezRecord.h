#pragma once
// A tax rate of "Porez.dat" (year folder): 29 bytes, blank when its deleted
// flag is set.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/mlib/MString.h"
#include "foundation/recset/RecordRules.h"

#pragma pack(push, 1)
struct POREZ {
    int16_t erased;            // +0  not 0 = deleted
    int16_t fiscalGroup;       // +2  0..11
    float rate;                // +4  percent
    int16_t rateType;          // +8  0..2
    MLib::MString<15> name;    // +10
    int32_t usage;             // +25 goods records using the rate
};
#pragma pack(pop)
static_assert(sizeof(POREZ) == 29);
static_assert(offsetof(POREZ, name) == 10);
static_assert(offsetof(POREZ, usage) == 25);

template <>
struct RecordRules<POREZ> {
    static bool IsBlank(const POREZ& r) { return r.erased != 0; }
    static void MarkDeleted(POREZ& r) { r.erased = 1; }
    static bool Same(const POREZ& a, const POREZ& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static void SetEmpty(POREZ& r) { r = POREZ{}; }
};
