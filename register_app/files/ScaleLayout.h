#pragma once
// The scale bar-code layout: record 1 of "VagaXX.dat" in the data folder
// (XX = premises number), copied there by the accounting link. A plain
// record file of 32-byte records; integers 32-bit signed little-endian:
//   +0   8  prefix, narrow text that starts a scale bar code
//   +8   4  prefix length (0: scale bar codes are off), at most 8
//   +12  4  goods code length, at most 11
//   +16  4  strip-all flag: not 0 strips up to 12 leading zeros of the code
//   +20  4  leading zeros to strip when the strip-all flag is 0
//   +24  4  quantity length in digits, integer and decimal digits together
//   +28  4  quantity decimals; the integer digits at most 11
#include <cstddef>
#include <cstdint>
#include <string>

#pragma pack(push, 1)
struct ScaleLayout {
    char prefix[8];
    int32_t prefixLength;
    int32_t codeLength;
    int32_t stripAll;
    int32_t stripCount;
    int32_t quantityLength;
    int32_t quantityDecimals;

    static constexpr int kMaxPrefix = 8;
    static constexpr int kMaxCode = 11;
    static constexpr int kMaxIntegerDigits = 11;
    static constexpr int kMaxStripAll = 12;

    // A layout outside those limits could not come from the accounting
    // side's settings; reading it would run past the prefix buffer, so
    // scale codes are off then.
    bool IsUsable() const;

    // Record 1 of the premises' file; all zero when the file is missing or
    // empty. A file error passes on.
    static ScaleLayout Read(const std::u16string& folder, int premisesId);
};
#pragma pack(pop)
static_assert(sizeof(ScaleLayout) == 32);
static_assert(offsetof(ScaleLayout, prefixLength) == 8);
static_assert(offsetof(ScaleLayout, codeLength) == 12);
static_assert(offsetof(ScaleLayout, stripAll) == 16);
static_assert(offsetof(ScaleLayout, stripCount) == 20);
static_assert(offsetof(ScaleLayout, quantityLength) == 24);
static_assert(offsetof(ScaleLayout, quantityDecimals) == 28);
