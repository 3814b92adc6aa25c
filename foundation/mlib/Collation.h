#pragma once
// Serbian collation of code page 1250 text: C Č Ć, D Đ, S Š, Z Ž, and in the
// no-case table upper and lower case of a-z and those five letters weigh the
// same. It decides the order of every text key in the index files, so the
// weights are part of the file format.
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace MLib {

namespace collation_detail {

constexpr std::array<unsigned char, 256> MakeCaseTable() {
    // Each moved letter follows its base letter, in the order given.
    struct Move { unsigned char after; unsigned char letters[2]; int count; };
    constexpr Move moves[] = {
        {'C', {0xC8, 0xC6}, 2}, {'D', {0xD0, 0}, 1}, {'S', {0x8A, 0}, 1}, {'Z', {0x8E, 0}, 1},
        {'c', {0xE8, 0xE6}, 2}, {'d', {0xF0, 0}, 1}, {'s', {0x9A, 0}, 1}, {'z', {0x9E, 0}, 1},
    };
    bool moved[256] = {};
    for (const Move& m : moves)
        for (int i = 0; i < m.count; ++i)
            moved[m.letters[i]] = true;

    std::array<unsigned char, 256> weight{};
    int next = 0;
    for (int b = 0; b < 256; ++b) {
        if (moved[b])
            continue;
        weight[b] = static_cast<unsigned char>(next++);
        for (const Move& m : moves)
            if (m.after == b)
                for (int i = 0; i < m.count; ++i)
                    weight[m.letters[i]] = static_cast<unsigned char>(next++);
    }
    return weight;
}

constexpr std::array<unsigned char, 256> MakeNoCaseTable() {
    std::array<unsigned char, 256> weight = MakeCaseTable();
    for (int b = 'a'; b <= 'z'; ++b)
        weight[b] = weight[b - 'a' + 'A'];
    constexpr unsigned char pairs[][2] = {
        {0xE8, 0xC8}, {0xE6, 0xC6}, {0xF0, 0xD0}, {0x9A, 0x8A}, {0x9E, 0x8E}};
    for (const auto& p : pairs)
        weight[p[0]] = weight[p[1]];
    return weight;
}

inline bool HasZeroByte(uint64_t v) {
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// Walks both texts while each has a character (the end of a view or a NUL).
// Index keys are sorted neighbours with long equal prefixes: equal bytes weigh
// the same, so the prefix is skipped eight bytes at a time.
inline int Compare(const std::array<unsigned char, 256>& w, std::string_view a, std::string_view b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y)
            break;
        if (HasZeroByte(x))
            return 0;  // both ended at the same place
    }
    for (; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]);
        const unsigned char y = static_cast<unsigned char>(b[i]);
        if (x == 0 || y == 0)
            break;
        const int d = int(w[x]) - int(w[y]);
        if (d != 0)
            return d;
    }
    const bool aMore = i < a.size() && a[i] != 0;
    const bool bMore = i < b.size() && b[i] != 0;
    if (bMore)
        return -1;
    return aMore ? 1 : 0;
}

}  // namespace collation_detail

inline constexpr std::array<unsigned char, 256> CollationTable = collation_detail::MakeCaseTable();
inline constexpr std::array<unsigned char, 256> CollationTableNoCase = collation_detail::MakeNoCaseTable();

// Texts end at the end of the view or at a NUL, whichever comes first, so a
// full fixed-width field without a terminator compares within its width.
// The sign orders the texts; a prefix sorts first.
inline int CollateCompareNoCase(std::string_view a, std::string_view b) {
    return collation_detail::Compare(CollationTableNoCase, a, b);
}
inline int CollateCompare(std::string_view a, std::string_view b) {
    return collation_detail::Compare(CollationTable, a, b);
}

// First position of what in text, case folded as CollateCompareNoCase; -1 when
// absent. An empty what is found only in an empty text.
int CollateFind(std::string_view text, std::string_view what);

}  // namespace MLib
