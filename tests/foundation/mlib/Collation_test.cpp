/*
 * Checks the sort order of CP1250 text, in which each byte is compared by its weight from one of
 * two tables, with or without case. Two tests pin the tables themselves, and the others compare or
 * search texts built on them. Test texts are written in UTF-16 and narrowed first, because the
 * collation functions take bytes.
 */
#include "foundation/mlib/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "foundation/mlib/Cp1250.h"
#include "platform/sys/utf.h"

using namespace MLib;

namespace {
// Reduces a comparison result to -1, 0 or 1, so the tests depend on its sign and not on its size.
int Sign(int v) { return (v > 0) - (v < 0); }
std::string N(const char16_t* text) { return Utf16ToCp1250(text); }
}  // namespace

TEST(Collation, OrdersSerbianLettersAfterTheirBase) {
    // The first differing letter decides: Dž sorts before Đ because D weighs 0x46 and Đ 0x47, and
    // ž is never reached. In šuma against ŠUMA the letters tie without case, and with case the
    // lower one is heavier.
    struct Case { const char16_t* a; const char16_t* b; int noCase; int withCase; } cases[] = {
        {u"Cvetković", u"Čačak",   -1, -1},
        {u"Čačak",     u"Ćuprija", -1, -1},
        {u"Čačak",     u"Ćevapi",  -1, -1},
        {u"Dž",        u"Đ",       -1, -1},
        {u"Đ",         u"E",       -1, -1},
        {u"Sv",        u"Ša",      -1, -1},
        {u"Zz",        u"Ža",      -1, -1},
        {u"šuma",      u"ŠUMA",     0,  1},
        {u"čačak",     u"ČAČAK",    0,  1},
        {u"ab",        u"abc",     -1, -1},
        {u"abc",       u"ab",       1,  1},
        {u"",          u"",         0,  0},
        {u"",          u"a",       -1, -1},
        {u"Äa",        u"äa",      -1, -1},  // only a-z and the five letters fold
    };
    for (const auto& c : cases) {
        const std::string a = N(c.a), b = N(c.b);
        EXPECT_EQ(Sign(CollateCompareNoCase(a, b)), c.noCase) << sys::toUtf8(c.a) << " / " << sys::toUtf8(c.b);
        EXPECT_EQ(Sign(CollateCompare(a, b)), c.withCase) << sys::toUtf8(c.a) << " / " << sys::toUtf8(c.b);
    }
}

TEST(Collation, PinnedWeights) {
    struct Case { unsigned char byte; unsigned char weight; } cases[] = {
        {0x00, 0x00}, {0x43, 0x43}, {0xC8, 0x44}, {0xC6, 0x45}, {'D', 0x46}, {0xD0, 0x47},
        {'S', 0x56}, {0x8A, 0x57}, {'Z', 0x5E}, {0x8E, 0x5F}, {'a', 0x66}, {'c', 0x68},
        {0xE8, 0x69}, {0xE6, 0x6A}, {'z', 0x83}, {0x9E, 0x84}, {0x7B, 0x85}, {0x89, 0x93},
        {0x8B, 0x94}, {0xC5, 0xCB}, {0xC7, 0xCC}, {0xEF, 0xF0}, {0xF1, 0xF1}, {0xFF, 0xFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollationTable[c.byte], c.weight) << std::hex << int(c.byte);
}

TEST(Collation, CaseTableIsAPermutationAndNoCaseFoldsOnlyTheLetters) {
    // Sorting a copy must give 0 to 255, so no two bytes share a weight. A tie with case therefore
    // means the same bytes up to the end of the text.
    auto sorted = CollationTable;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[i], i);

    // Both strings must list the letters in the same order, since a position found in one is used
    // as an index into the other.
    const std::string lower = N(u"abcdefghijklmnopqrstuvwxyzčćđšž");
    const std::string upper = N(u"ABCDEFGHIJKLMNOPQRSTUVWXYZČĆĐŠŽ");
    for (int b = 0; b < 256; ++b) {
        const size_t at = lower.find(static_cast<char>(b));
        // A lower-case letter must carry the weight of its capital, as with č, which takes 0x44
        // from Č. Any other byte must keep its weight from the case table.
        const unsigned char want = at == std::string::npos
            ? CollationTable[b] : CollationTable[static_cast<unsigned char>(upper[at])];
        EXPECT_EQ(CollationTableNoCase[b], want) << std::hex << b;
    }
}

TEST(Collation, FullFieldsWithoutTerminatorCompareWithinTheirWidth) {
    // Neither array ends in a zero, so the view's length is all that stops the comparison.
    const char a[4] = {'a', 'b', 'c', 'd'};
    const char b[4] = {'a', 'b', 'c', 'e'};
    EXPECT_LT(CollateCompareNoCase({a, 3}, {b, 4}), 0);  // prefix within the width
    EXPECT_EQ(CollateCompareNoCase({a, 3}, {b, 3}), 0);
    EXPECT_LT(CollateCompareNoCase({a, 4}, {b, 4}), 0);
    EXPECT_EQ(CollateCompareNoCase(std::string_view("ab\0x", 4), "ab"), 0);  // a NUL ends the text
}

TEST(Collation, LongKeysWithSharedPrefixes) {
    using SV = std::string_view;
    // The lengths are given explicitly because a view made from a plain literal would stop at the
    // first NUL and drop the bytes that must be ignored.
    struct Case { SV a; SV b; int want; } cases[] = {
        {SV("8600123456788\0X", 15), SV("8600123456788\0Y", 15), 0},  // bytes after the NUL
        {SV("8600123\0XXXXXXX", 15), SV("8600123\0YYYYYYY", 15), 0},
        {SV("8600123456788\0\0", 15), SV("8600123456789\0\0", 15), -1},
        {SV("Cokolada mlecna 100g"), SV("COKOLADA MLECNA 100G"), 0},
        {SV("Cokolada mlecna 100g"), SV("Cokolada mlecna 100"), 1},
        {SV("Cokolada mlecna 100"), SV("Cokolada mlecna 100g"), -1},
        {SV("Cokolada mlecna \xE8"), SV("Cokolada mlecna d"), -1},  // č before d
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sign(CollateCompareNoCase(c.a, c.b)), c.want) << c.a << " / " << c.b;
}

TEST(CollateFind, FindsCaseFoldedAndTreatsEmptyTextsAsThePartSays) {
    // The result is a byte offset: in Čačak the match for ČAK fails at 0 on the third letter and
    // succeeds at 2. An empty search text is found only in an empty text.
    struct Case { const char16_t* text; const char16_t* what; int want; } cases[] = {
        {u"kašu", u"ŠU", 2},
        {u"Čačak", u"ČAK", 2},
        {u"abc", u"", -1},
        {u"", u"", 0},
        {u"", u"a", -1},
        {u"abc", u"abcd", -1},
        {u"aab", u"ab", 1},
        {u"Cacak", u"č", -1},  // Č is no C
    };
    for (const auto& c : cases)
        EXPECT_EQ(CollateFind(N(c.text), N(c.what)), c.want) << sys::toUtf8(c.text) << " / " << sys::toUtf8(c.what);
}
