/*
 * Checks the mapping between CP1250 bytes and UTF-16 units, first for single characters and then
 * for whole texts. Converting to bytes either puts '?' for what has no byte or, in the exact form,
 * gives no result.
 */
#include "foundation/mlib/Cp1250.h"

#include <gtest/gtest.h>

#include <string>

using namespace MLib;

TEST(Cp1250, EveryByteRoundTripsThroughUtf16) {
    // This holds for unassigned bytes too, because each maps to the unit of the same value, such
    // as 0x81 to U+0081.
    for (int b = 0; b < 256; ++b) {
        const char16_t unit = Cp1250ToUnit(static_cast<unsigned char>(b));
        EXPECT_EQ(static_cast<unsigned char>(UnitToCp1250(unit)), b) << std::hex << b;
    }
}

TEST(Cp1250, MapsTheSerbianLettersAndTheUnassignedBytes) {
    struct Case { unsigned char byte; char16_t unit; } cases[] = {
        {0x8A, u'Š'}, {0x9A, u'š'}, {0x8E, u'Ž'}, {0x9E, u'ž'}, {0xC8, u'Č'}, {0xE8, u'č'},
        {0xC6, u'Ć'}, {0xE6, u'ć'}, {0xD0, u'Đ'}, {0xF0, u'đ'}, {0x80, u'€'}, {0x84, u'„'},
        {0x81, 0x0081}, {0x83, 0x0083}, {0x88, 0x0088}, {0x90, 0x0090}, {0x98, 0x0098},
        {'A', u'A'}, {0x00, 0x0000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cp1250ToUnit(c.byte), c.unit) << std::hex << int(c.byte);
}

TEST(Cp1250, AUnitWithoutAByteBecomesAQuestionMark) {
    EXPECT_EQ(Utf16ToCp1250(u"Ж€ä\U0001F600x"), "?\x80\xE4??x");  // ä is 0xE4; a pair is two units
    EXPECT_EQ(Cp1250ToUtf16("\x8A" "uma"), u"Šuma");
    // The explicit length keeps the NUL inside the text, which must not end the conversion.
    EXPECT_EQ(Utf16ToCp1250(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
    // The exact form gives nothing rather than a '?' that was not typed.
    EXPECT_EQ(Utf16ToCp1250Exact(u"Šuma?"), std::optional<std::string>("\x8Auma?"));
    EXPECT_EQ(Utf16ToCp1250Exact(u"?Ж"), std::nullopt);
    EXPECT_EQ(Utf16ToCp1250Exact(u"a\U0001F600"), std::nullopt);
}

TEST(Cp1250, ScratchBuffersHoldLongTexts) {
    // All 300 characters must come back, so a long text may not be cut.
    const std::u16string longWide(300, u'č');
    const Cp1250Text narrow(longWide);
    EXPECT_EQ(narrow.view(), std::string(300, '\xE8'));
    const std::string longNarrow(300, '\x8A');
    const Utf16Text wide(longNarrow);
    EXPECT_EQ(wide.view(), std::u16string(300, u'Š'));
}
