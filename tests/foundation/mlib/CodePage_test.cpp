/*
 * Checks conversion between UTF-16 and byte code pages in both directions. The first two tests use
 * the forms that return a string, where an unknown code page yields empty text. The other two use
 * forms that write to the caller's buffer and return the length without the closing zero, either
 * failing with 0 when the space is short or replacing the buffer with a larger one.
 */
#include "foundation/mlib/CodePage.h"

#include <gtest/gtest.h>

#include "platform/sys/utf.h"

namespace {

using MLib::CodePageToWide;
using MLib::CTemplateSmartPtrArray;
using MLib::WideToCodePage;

TEST(WideToCodePage, ComposesReplacesAndConverts) {
    // Some byte strings are written as two literals because a hex escape would otherwise swallow a
    // following letter such as e.
    struct Case { std::u16string text; int codePage; std::string want; } cases[] = {
        {u"AЖB",             -1,    "A#B"},
        {u"Đorđe",           1250,  "\xD0or\xF0" "e"},
        {u"c\u030C",         1250,  "\xE8"},        // letter + caron -> č
        {u"Z\u0307e\u0301",  -1,    "\xAF\xE9"},
        {u"q\u030C",         1250,  "q#"},          // no such letter: apart, the mark replaced
        {u"\U0001F600x",     1250,  "#x"},          // a surrogate pair is one character
        {u"\xD800x",         1250,  "#x"},          // a lone surrogate
        {u"Жč",              1251,  "\xC6#"},
        {u"e\u0301",         1252,  "\xE9"},
        {u"č€",              65001, "\xC4\x8D\xE2\x82\xAC"},
        {u"c\u030C",         65001, "c\xCC\x8C"},   // UTF-8 composes nothing
        {u"abc",             12345, ""},            // a code page nobody knows
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideToCodePage(c.text, c.codePage, '#'), c.want) << sys::toUtf8(c.text) << " " << c.codePage;
    EXPECT_EQ(WideToCodePage(u"AЖ", 1250, '?'), "A?");
}

TEST(CodePageToWide, DecodesEachCodePage) {
    struct Case { std::string text; int codePage; std::u16string want; } cases[] = {
        {"\xE8\x8A",              -1,    u"čŠ"},
        {"\xC6",                  1251,  u"Ж"},
        {"\xC4\x8D\xE2\x82\xAC",  65001, u"č€"},
        {"a\xFF" "b",             65001, u"a\uFFFDb"},
        {"a\x81",                  932,   u"a\uFFFD"}, // a lead byte cut short at the end
        {"abc",                   12345, u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageToWide(c.text, c.codePage), c.want) << c.codePage;
}

TEST(CodePageBuffers, FixedBuffersNeedRoomForTheZero) {
    char bytes[4] = {'x', 'x', 'x', 'x'};
    // Three characters and the zero fill the four bytes exactly, while the four characters of the
    // next call leave no place for the zero.
    EXPECT_EQ(MLib::WideToCodePage(u"abc", bytes, 4, -1, '#'), 3);
    EXPECT_EQ(std::string(bytes, 4), std::string("abc\0", 4));
    EXPECT_EQ(MLib::WideToCodePage(u"abcd", bytes, 4, -1, '#'), 0);
    EXPECT_EQ(std::string(bytes, 4), std::string(4, '\0')) << "zeroed even when it does not fit";

    char16_t units[3];
    // The array starts uninitialised, so comparing all three units also proves that the zero was
    // written.
    EXPECT_EQ(MLib::CodePageToWide("\xE8" "c", units, 3, 1250), 2);
    EXPECT_EQ(std::u16string(units, 3), std::u16string(u"čc\0", 3));
    EXPECT_EQ(MLib::CodePageToWide("abc", units, 3, 1250), 0);
}

TEST(CodePageBuffers, GrowingFormsSwapInAnOwnedBuffer) {
    char fixed[4];
    CTemplateSmartPtrArray<char> bytes(fixed);
    int size = 4;
    EXPECT_EQ(MLib::WideToCodePage(u"abc", bytes, size, 1250, '#'), 3);
    EXPECT_FALSE(bytes.IsOwned());
    // Eight characters exceed the four bytes, so the wrapper now owns a new buffer and size
    // becomes 9, counting the zero.
    EXPECT_EQ(MLib::WideToCodePage(u"abcdefgh", bytes, size, 1250, '#'), 8);
    EXPECT_TRUE(bytes.IsOwned());
    EXPECT_EQ(size, 9);
    EXPECT_EQ(std::string(bytes.Get(), 9), std::string("abcdefgh\0", 9));

    char16_t fixedUnits[2];
    CTemplateSmartPtrArray<char16_t> units(fixedUnits);
    int count = 2;
    EXPECT_EQ(MLib::CodePageToWide("\xC4\x8D\xC4\x87x", units, count, 65001), 3);
    // Room is counted in decoded units, not input bytes: five UTF-8 bytes make three units, plus
    // the zero.
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::u16string(units.Get()), u"čćx");
}

}  // namespace
