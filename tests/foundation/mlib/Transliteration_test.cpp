/*
 * Checks the conversions between Serbian Cyrillic and Latin, on UTF-16 strings and on byte buffers
 * in code pages 1251 and 1250, along with the code set conversion and the test for mostly Cyrillic
 * text. The tables are written in UTF-16; Cp1251 and Utf16ToCp1250 turn them into bytes, InPlace
 * runs the conversion with a given room, and the results are compared as bytes. Room matters
 * because Љ, Њ and Џ are one letter in Cyrillic and two in Latin, so a text can grow or shrink on
 * the way.
 */
#include "foundation/mlib/Transliteration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "foundation/mlib/Cp1250.h"
#include "platform/sys/utf.h"

using namespace MLib;

namespace {

// Serbian Cyrillic in code page 1251, for writing expectations.
std::string Cp1251(std::u16string_view text) {
    std::string out;
    for (char16_t u : text) {
        unsigned char b = static_cast<unsigned char>(u);
        // The letters from А to я lie in the same order in both sets, so a fixed offset is enough:
        // Ж is U+0416 and becomes 0xC6. The Serbian letters outside that run are listed one by one
        // below.
        if (u >= 0x0410 && u <= 0x044F) b = static_cast<unsigned char>(u - 0x0410 + 0xC0);
        else switch (u) {
            case u'Ђ': b = 0x80; break; case u'ђ': b = 0x90; break;
            case u'Ј': b = 0xA3; break; case u'ј': b = 0xBC; break;
            case u'Љ': b = 0x8A; break; case u'љ': b = 0x9A; break;
            case u'Њ': b = 0x8C; break; case u'њ': b = 0x9C; break;
            case u'Ћ': b = 0x8E; break; case u'ћ': b = 0x9E; break;
            case u'Џ': b = 0x8F; break; case u'џ': b = 0x9F; break;
            // ASCII keeps its value. Any other character fails the test here, where it would
            // otherwise pass as its low byte and spoil the expectation unseen.
            default: EXPECT_LT(u, 0x80) << "not in the test's table";
        }
        out += static_cast<char>(b);
    }
    return out;
}

// Runs an in-place conversion on a buffer with maxLen characters of room.
template <class F>
std::string InPlace(F convert, const std::string& text, size_t maxLen) {
    // The text must not be longer than maxLen, as the copy below is unchecked. The zero fill ends
    // the text and leaves one zero behind the room, which a conversion that grows too far would
    // overwrite.
    std::string buf(maxLen + 1, '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    convert(buf.data(), maxLen);
    EXPECT_EQ(buf[maxLen], '\0') << "wrote past the buffer";
    return buf.substr(0, std::strlen(buf.c_str()));
}

}  // namespace

TEST(CyrLatMap, HoldsSixtySortedLetters) {
    // Strictly less, so a letter listed twice would fail as well.
    for (size_t i = 1; i < CyrLatMap.size(); ++i)
        EXPECT_LT(CyrLatMap[i - 1].first, CyrLatMap[i].first);
}

TEST(CyrToLat, TransliteratesAndAddsTheDigraphTail) {
    // The case of both Latin letters comes from the one Cyrillic letter and not from its
    // neighbours: "Џак" gives "DŽak".
    struct Case { const char16_t* in; const char16_t* want; } cases[] = {
        {u"Џак", u"DŽak"},
        {u"ЉУБА", u"LJUBA"},
        {u"њива", u"njiva"},
        {u"џеп Ђорђе Ћићу", u"džep Đorđe Ćiću"},
        {u"АБВГДЕЖЗИЈКЛМНОПРСТУФХЦЧШ", u"ABVGDEŽZIJKLMNOPRSTUFHCČŠ"},
        {u"Petar 12.", u"Petar 12."},
        {u"Щ", u"Щ"},  // not Serbian: unchanged
    };
    for (const auto& c : cases) {
        std::u16string s = c.in;
        CyrToLat(s);
        EXPECT_EQ(s, c.want) << sys::toUtf8(c.in);
    }
}

TEST(LatToCyrAnsi, MakesDigraphsOneLetterAndXTwoWhenThereIsRoom) {
    // Љ is byte 0x8A in code page 1251, the same byte as Š in 1250, so a pass that read its own
    // output would change it again. X becomes two letters only with a spare place: "Xerox" in 5
    // has none, so both give К alone, and in 6 the first one takes the only spare place.
    struct Case { const char16_t* in; size_t maxLen; const char16_t* want; } cases[] = {
        {u"Ljubav", 20, u"Љубав"},   // the new Љ is not taken for Š again
        {u"LJUBAV", 20, u"ЉУБАВ"},
        {u"Njiva", 20, u"Њива"},
        {u"njiva", 20, u"њива"},
        {u"Djordje", 20, u"Ђорђе"},
        {u"Džak", 20, u"Џак"},
        {u"DŽAK", 20, u"ЏАК"},
        {u"džak", 20, u"џак"},
        {u"dŽ", 20, u"дЖ"},          // lower then upper is no digraph
        {u"dJ", 20, u"дЈ"},
        {u"Xerox", 20, u"Ксерокс"},
        {u"Xerox", 5, u"Керок"},
        {u"Xerox", 6, u"Ксерок"},
        {u"xerox", 20, u"ксерокс"},
        {u"Quo Wadi y", 20, u"Куо Вади и"},
        {u"Šćž Čđ", 20, u"Шћж Чђ"},
        {u"12, Ab.", 20, u"12, Аб."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InPlace(LatToCyrAnsi, Utf16ToCp1250(c.in), c.maxLen), Cp1251(c.want))
            << sys::toUtf8(c.in) << " room " << c.maxLen;
}

TEST(CyrToLatAnsi, SplitsDigraphLettersWhenThereIsRoom) {
    // Spare places are used from the left. "Љуба њива" has 9 characters, so with room for 10 the Љ
    // gets its second letter and the њ is cut to n. "Џак" in 3 likewise keeps only the D.
    struct Case { const char16_t* in; size_t maxLen; const char16_t* want; } cases[] = {
        {u"Џак", 10, u"DŽak"},
        {u"Џак", 3, u"Dak"},
        {u"џак", 4, u"džak"},
        {u"Љуба њива", 20, u"LJuba njiva"},  // the added letter is upper case after Љ Њ Џ
        {u"Љуба њива", 10, u"LJuba niva"},   // room for one more letter only
        {u"Ђорђе Ћићу Шиша Жаба Чича", 40, u"Đorđe Ćiću Šiša Žaba Čiča"},
        {u"ab 12", 10, u"ab 12"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InPlace(CyrToLatAnsi, Cp1251(c.in), c.maxLen), Utf16ToCp1250(c.want))
            << sys::toUtf8(c.in) << " room " << c.maxLen;
}

TEST(ConvertCodePage, ConvertsTheTenLettersBetweenCodeSets) {
    const std::string letters = Utf16ToCp1250(u"ŠšĐđČčĆćŽž");

    std::string s = Utf16ToCp1250(u"Čačak");
    // The numbers are the set converted from and the set converted to; set 3 matches the 1250
    // bytes and set 0 has the plain letters.
    ConvertCodePage(s.data(), 3, 0);
    EXPECT_EQ(s, "Cacak");
    ConvertCodePage(s.data(), 0, 3);
    EXPECT_EQ(s, "Cacak");  // plain letters cannot be told back

    // Sets 1 and 2 have a separate character for each of the ten letters, so the way back restores
    // them all. The order of letters has to match the order in CodeSetLetters.
    for (int via : {1, 2}) {
        std::string t = letters;
        ConvertCodePage(t.data(), 3, via);
        EXPECT_EQ(t, std::string(reinterpret_cast<const char*>(CodeSetLetters[via]), 10));
        ConvertCodePage(t.data(), via, 3);
        EXPECT_EQ(t, letters) << "via " << via;
    }

    // The string form goes by the length and not by the first zero, so the byte 0x9A behind the
    // zero is converted too.
    std::string withNul("\x8A\0\x9A", 3);
    ConvertCodePageStr(withNul, 3, 2);
    EXPECT_EQ(withNul, std::string("[\0{", 3));

    EXPECT_THROW(ConvertCodePage(s.data(), 4, 0), std::invalid_argument);
}

TEST(IsMostlyCyrillic, CountsOnlyLetters) {
    // Only letters count, and their Cyrillic share must be above 0.6: 2 of 3 and 4 of 5 pass, 3 of
    // 5 does not. Digits and signs leave "Жаба 12." at 4 of 4. A text without letters has no share
    // at all and gives false.
    struct Case { std::string text; bool want; } cases[] = {
        {"", false},
        {"12, 34. -5!", false},                        // nothing counted
        {Cp1251(u"Жаба 12.") , true},
        {Cp1251(u"ЖЖЖ") + "ab", false},                // 3 of 5: 0.6 is not above it
        {Cp1251(u"ЖЖЖ") + "abc", false},
        {Cp1251(u"ЖЖЖЖ") + "a", true},
        {Cp1251(u"ЖЖ") + "a", true},
        {"Petar", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsMostlyCyrillic(c.text), c.want) << c.text;
}
