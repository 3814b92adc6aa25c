/*
 * Converts between code page 1250 and UTF-16 one element at a time. kUpperHalf is indexed by byte,
 * and kByUnit is built from it at compile time and searched by unit, so the two directions cannot
 * drift apart. The number of elements does not change, which lets the whole-text functions and the
 * scratch classes size their output before the loop.
 */
#include "foundation/mlib/Cp1250.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace MLib {
namespace {

// Bytes 0x80..0xFF; below 0x80 the byte is the unit.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

struct UnitByte {
    char16_t unit;
    unsigned char byte;
};

// The upper half sorted by unit, for the way back.
constexpr std::array<UnitByte, 128> kByUnit = [] {
    std::array<UnitByte, 128> a{};
    for (int i = 0; i < 128; ++i)
        a[i] = {kUpperHalf[i], static_cast<unsigned char>(0x80 + i)};
    // The binary search in UnitToCp1250 depends on this order.
    std::sort(a.begin(), a.end(), [](UnitByte x, UnitByte y) { return x.unit < y.unit; });
    return a;
}();

}  // namespace

char16_t Cp1250ToUnit(unsigned char byte) {
    // Byte 0xE8 reads index 0x68 and gives U+010D.
    return byte < 0x80 ? byte : kUpperHalf[byte - 0x80];
}

char UnitToCp1250(char16_t unit) {
    if (unit < 0x80)
        return static_cast<char>(unit);
    auto it = std::lower_bound(kByUnit.begin(), kByUnit.end(), unit,
                               [](UnitByte e, char16_t u) { return e.unit < u; });
    // lower_bound stops at the first unit that is not smaller, which may be another one or the
    // end. U+00C0 has no entry, so the search stops at U+00C1 and the answer is '?'.
    if (it == kByUnit.end() || it->unit != unit)
        return '?';
    return static_cast<char>(it->byte);
}

std::u16string Cp1250ToUtf16(std::string_view text) {
    std::u16string out(text.size(), u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = Cp1250ToUnit(static_cast<unsigned char>(text[i]));
    return out;
}

std::string Utf16ToCp1250(std::u16string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = UnitToCp1250(text[i]);
    return out;
}

std::optional<std::string> Utf16ToCp1250Exact(std::u16string_view text) {
    std::string out = Utf16ToCp1250(text);
    // A '?' in the output is a loss only where the input had something else: "a?" passes, while
    // U+00C0 gives nothing.
    for (size_t i = 0; i < text.size(); ++i)
        if (out[i] == '?' && text[i] != u'?')
            return std::nullopt;
    return out;
}

// Writes straight into the reserved room instead of calling Utf16ToCp1250, so up to 128 characters
// need no heap.
Cp1250Text::Cp1250Text(std::u16string_view text) {
    char* out = Reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = UnitToCp1250(text[i]);
}

// A unit takes two bytes, so the stack room holds 64 of them before Reserve turns to the heap.
Utf16Text::Utf16Text(std::string_view text) {
    char16_t* out = Reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = Cp1250ToUnit(static_cast<unsigned char>(text[i]));
}

}  // namespace MLib
