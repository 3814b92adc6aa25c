/*
 * Checks the fixed-size strings: MString holds one byte per character in a code page, MWString
 * holds UTF-16 units. Both keep at most N-1 characters when assigned or appended to, and cut
 * longer text without an error. They differ in comparing: MString's wide operators go through a
 * collation and its searches ignore case, while MWString's Compare and Find are ordinal.
 */
#include "foundation/mlib/MString.h"
#include "foundation/mlib/MWString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using MLib::MString;
using MLib::MWString;

TEST(MString, AssignmentTruncatesToNMinusOneAndTerminates) {
    MString<15> s = "abcdefghijklmnopqrst";
    // N is 15 and the source has 20 letters: 14 stay and index 14 holds the terminator.
    EXPECT_EQ(s.view(), "abcdefghijklmn");
    EXPECT_EQ(s.data()[14], '\0');
    s = u"Šuma";
    // The letter Š becomes the single byte 8A, as in Windows-1250, so the text has four bytes and
    // converts back without loss.
    EXPECT_EQ(s.view(), "\x8Auma");
    EXPECT_EQ(s.ToUtf16(), u"Šuma");
    // Bytes 4 to 14 must all be zero, so nothing of the longer text held before stays behind the
    // new one.
    EXPECT_EQ(std::memcmp(s.data() + 4, std::string(11, '\0').data(), 11), 0);  // tail cleared

    MWString<30> w(std::u16string(40, u'ж'));
    EXPECT_EQ(w.view(), std::u16string(29, u'ж'));
}

TEST(MString, MembersStopAtNBytesWhenTheFieldHasNoTerminator) {
    MString<4> s;
    // All four bytes are filled and no terminator follows, so a plain strlen would run past the
    // field. Length, search and removal have to stop at N.
    std::memcpy(s.data(), "ab c", 4);  // as read from a file
    EXPECT_EQ(s.GetLength(), 4u);
    EXPECT_EQ(s.Compare("AB C"), 0);
    EXPECT_EQ(s.Find(u"c"), 3);
    EXPECT_EQ(s.RemoveChar(' '), 1);
    EXPECT_EQ(s.view(), "abc");
    s.Append("xyz", 100);
    EXPECT_EQ(s.view(), "abc");  // full: nothing appended
}

TEST(MString, WideOperatorsCompareThroughTheCollation) {
    // Case is ignored but diacritics count. Č sorts after all of C and before Ć, hence Cvetković,
    // Čačak, Ćuprija.
    MString<38> s = u"Čačak";
    EXPECT_TRUE(s == u"ČAČAK");
    EXPECT_TRUE(s != u"Cacak");
    EXPECT_TRUE(s > u"Cvetković");
    EXPECT_TRUE(s < u"Ćuprija");
    EXPECT_TRUE(s <= u"čačak");
    EXPECT_TRUE(s >= u"čačak");
    const std::u16string longer = u"Čačak" + std::u16string(200, u'a');  // beyond the stack buffer
    EXPECT_TRUE(s < longer);
    // A field of 38 can't contain a text of 205 characters, so the answer is -1.
    EXPECT_EQ(s.Find(longer), -1);

    MWString<30> w = u"Čačak";
    // The literal is split because a hex escape takes in as many hex digits as follow: written
    // together, \xC8a would be one escape and not Č and a.
    EXPECT_TRUE(w == "\xC8" "a\xE8" "ak");
    EXPECT_TRUE(w != "Cacak");
    EXPECT_TRUE(w < std::string("\xC8" "a\xE8" "ak") + std::string(200, 'a'));
    EXPECT_TRUE(w > "\xC8");
}

TEST(MWString, CompareIsOrdinalWithThePrefixFirst) {
    MWString<30> w = u"abc";
    // The first differing unit decides and gives its difference, so c against a is 2. If one text
    // is a prefix of the other, the result is just -1 or 1.
    EXPECT_EQ(w.Compare(u"abd"), -1);
    EXPECT_EQ(w.Compare(u"abcd"), -1);
    EXPECT_EQ(w.Compare(u"ab"), 1);
    EXPECT_EQ(w.Compare(u"abc"), 0);
    EXPECT_EQ(w.Compare(u"aba"), 2);
    EXPECT_GT(w.Compare(u"ABC"), 0);  // no case folding
}

// An empty text is found at 0 in an empty string, but not at all in one with content.
TEST(MString, FindOfAnEmptyTextInBothKinds) {
    EXPECT_EQ(MString<8>().Find(u""), 0);
    EXPECT_EQ(MString<8>("abc").Find(u""), -1);
    EXPECT_EQ(MWString<8>().Find(u""), 0);
    EXPECT_EQ(MWString<8>(u"abc").Find(u""), -1);
    EXPECT_EQ(MString<8>(u"kašu").Find(u"ŠU"), 2);
    EXPECT_EQ(MWString<8>(u"kašu").Find("\x9A"), 2);
    EXPECT_EQ(MWString<8>(u"kašu").Find(u"ŠU"), -1);  // ordinal
}

TEST(MString, AppendKeepsAtMostSizeMinusOne) {
    // The size counts the terminator: with 5, four characters fit, so ab takes only cd.
    struct Case { const char* start; const char* add; size_t size; const char* want; } cases[] = {
        {"ab", "cdef", 5,   "abcd"},
        {"ab", "cdef", 100, "abcdef"},
        {"ab", "cdefghij", 100, "abcdefg"},  // size above N counts as N
        {"abcd", "x", 3, "abcd"},            // no room: nothing, no abort
        {"abcd", "x", 0, "abcd"},
        {"", "xy", 2, "x"},
    };
    for (const auto& c : cases) {
        MString<8> s = c.start;
        s.Append(c.add, c.size);
        EXPECT_EQ(s.view(), c.want) << c.start << " + " << c.add << " size " << c.size;
    }
    MWString<8> w = u"ab";
    w.Append(u"cdefghij", 100);
    EXPECT_EQ(w.view(), u"abcdefg");
    // A size below the present length appends nothing and doesn't cut what is there.
    w.Append(u"x", 3);
    EXPECT_EQ(w.view(), u"abcdefg");
}

TEST(MString, CaseMappingTouchesOnlyAsciiAndTheFiveLetters) {
    MString<38> s = u"Šuma ŽĆČĐ Äö";
    s.MakeLower();
    EXPECT_EQ(s.ToUtf16(), u"šuma žćčđ Äö");
    s.MakeUpper();
    EXPECT_EQ(s.ToUtf16(), u"ŠUMA ŽĆČĐ Äö");
}

TEST(MString, RemoveReplaceAndTrim) {
    MString<15> s = "  a-b-c  ";
    // Replacing a character by itself reports 0, though the text has two dashes.
    EXPECT_EQ(s.ReplaceChar('-', '-'), 0);
    EXPECT_EQ(s.ReplaceChar('-', '+'), 2);
    EXPECT_EQ(s.view(), "  a+b+c  ");
    s.TrimLeft();
    EXPECT_EQ(s.view(), "a+b+c  ");
    s.TrimRight();
    EXPECT_EQ(s.view(), "a+b+c");
    EXPECT_EQ(s.RemoveChar('+'), 2);
    EXPECT_EQ(s.view(), "abc");

    MWString<15> w = u"  ж ж  ";
    EXPECT_EQ(w.ReplaceChar(u'ж', u'z'), 2);
    w.TrimLeft();
    w.TrimRight();
    EXPECT_EQ(w.view(), u"z z");
    EXPECT_EQ(w.RemoveChar(u' '), 1);
    EXPECT_EQ(w.view(), u"zz");
}

TEST(MString, ConvertCodePageWorksOnTheStringsOwnBytes) {
    MString<15> s = u"Čačak";
    s.ConvertCodePage(3, 0);
    EXPECT_EQ(s.view(), "Cacak");
}
