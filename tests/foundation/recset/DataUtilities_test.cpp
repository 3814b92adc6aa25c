/*
 * Checks a set of free helpers, from default dates and check digits to amounts in words and line
 * reading, mostly through tables of inputs and expected results. Helpers that depend on the
 * configuration read it from the FakeAcctContext the test installs, so a case only sets a field
 * there and calls the helper. The current time comes from a ScopedClock where it matters, which
 * keeps the results the same on any day.
 */
#include "foundation/recset/DataUtilities.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "foundation/mlib/CTime.h"
#include "platform/sys/clock.h"
#include "tests/foundation/recset/FakeAcctContext.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::CTime;

TEST(GetDefaultDocDate, IsTodayOrTheLastDayOfAnEarlierBusinessYear) {
    const sys::ScopedClock clock([t = CTime(2024, 6, 15, 13, 45, 0).GetTime()] { return t; });
    FakeAcctContext context;
    // Only a year before the clock's 2024 moves the date to 31 December. Year 0 is also below 2024
    // but means no record, so it must be told apart and give today. The 13:45 of the clock is
    // dropped in each result.
    struct Case { int businessYear; CTime want; } cases[] = {
        {2023, CTime(2023, 12, 31, 0, 0, 0)},
        {2024, CTime(2024, 6, 15, 0, 0, 0)},
        {2025, CTime(2024, 6, 15, 0, 0, 0)},
        {0, CTime(2024, 6, 15, 0, 0, 0)},  // no record loaded
    };
    for (const auto& c : cases) {
        context.businessYear = c.businessYear;
        EXPECT_EQ(GetDefaultDocDate(), c.want) << c.businessYear;
    }
    context.businessYear = 2023;
    // The default date is 31.12.2023 here, so its month starts on 1 December, while the business
    // year starts on 1 January.
    EXPECT_EQ(FirstOfDefaultMonth(), CTime(2023, 12, 1, 0, 0, 0));
    EXPECT_EQ(FirstOfBusinessYear(), CTime(2023, 1, 1, 0, 0, 0));
    EXPECT_EQ(FirstOfMonth(CTime(2024, 2, 29, 23, 59, 59)), CTime(2024, 2, 1, 0, 0, 0));
}

TEST(CheckDigits97, KnownReferences) {
    // The result is 98 less the remainder by 97 of the digits with "00" appended, always as two
    // characters. "12-34/5" becomes 1234500, whose remainder is 78, which gives "20".
    struct Case { const char* reference; const char* want; } cases[] = {
        {"", "98"},          // remainder 0
        {"0", "98"},
        {"1", "95"},         // 100 mod 97 = 3
        {"RF", "04"},        // letters count 10..35: 271500 mod 97 = 94
        {"12-34/5", "20"},   // separators are left out
        {"a1", "95"},        // lower case is not a letter here
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckDigits97(c.reference), c.want) << c.reference;
    // A reference whose remainder is 90 gets "08".
    int found = 0;
    // Such a reference is searched for instead of written down; the first hit is 30, since 3000
    // mod 97 is 90 and 98 - 90 = 8 needs a leading zero.
    for (int n = 0; n < 200 && !found; ++n)
        if (CheckDigits97(std::to_string(n)) == "08")
            found = 1;
    EXPECT_TRUE(found);
}

TEST(CheckDigits97, AgreesWithABigIntegerRemainder) {
    // The fixed seed yields the same 500 references on each run, so a failure can be repeated.
    std::mt19937 random(97);
    for (int i = 0; i < 500; ++i) {
        std::string reference;
        const int length = 1 + static_cast<int>(random() % 24);
        for (int k = 0; k < length; ++k) {
            const int pick = static_cast<int>(random() % 40);
            // Of the 40 picks, 0 to 9 give a digit, 10 to 35 a letter and the last four a dash, so
            // the separators that must be left out turn up regularly.
            reference += pick < 10 ? char('0' + pick) : pick < 36 ? char('A' + pick - 10) : '-';
        }
        // The digit string as a number, base 10^9 limbs, remainder by long division.
        std::string digits;
        for (char c : reference)
            if (c >= '0' && c <= '9')
                digits += c;
            else if (c >= 'A' && c <= 'Z')
                digits += std::to_string(c - 'A' + 10);
        digits += "00";
        // Up to 24 letters make 48 digits plus the two zeros, too many for any built-in integer.
        // Taking nine at a time keeps the value below 97 * 10^9, since r stays under 97.
        unsigned __int128 r = 0;
        for (size_t at = 0; at < digits.size(); at += 9) {
            const std::string chunk = digits.substr(at, 9);
            // The last chunk can be shorter than nine digits, so the scale follows its real
            // length.
            unsigned __int128 scale = 1;
            for (size_t k = 0; k < chunk.size(); ++k)
                scale *= 10;
            r = (r * scale + std::stoull(chunk)) % 97;
        }
        // The remainder lies in 0 to 96, so check lies in 2 to 98 and two digits are enough.
        const int check = 98 - static_cast<int>(r);
        const std::string want{char('0' + check / 10), char('0' + check % 10)};
        EXPECT_EQ(CheckDigits97(reference), want) << reference;
    }
}

TEST(CheckGoodsCode, FollowsTheOptionsOfTheConfiguration) {
    FakeAcctContext context;
    // The options act as bits: 1 turns the checks on, 2 lets codes under eight characters pass and
    // 4 lets codes with non-digits pass. A check digit brings the weighted sum to a multiple of
    // ten, with weights 3 and 1 alternating from the right: 1234567 sums to 60, so its check digit
    // is 0 and "12345678" fails.
    struct Case { int options; const char* code; int want; } cases[] = {
        {0, "123", 1},               // checks off
        {1, "8600123456788", 1},     // a good GTIN-13
        {1, "8600123456789", 0},
        {1, "1234567", 0},           // too short for a check digit
        {3, "1234567", 1},           // short codes pass
        {3, "12345670", 1},          // eight characters are checked: a good GTIN-8
        {3, "12345678", 0},
        {1, "ABC12345", 0},
        {5, "ABC12345", 1},          // codes with non-digits pass
        {5, "55123457", 1},          // a good GTIN-8
    };
    for (const auto& c : cases) {
        context.goodsCodeOptions = c.options;
        EXPECT_EQ(CheckGoodsCode(c.code), c.want) << c.options << " " << c.code;
    }
}

TEST(AmountInWords, SerbianWordsWithAgreement) {
    // The noun follows the last words of the number, with 11 to 19 apart: 21 takes "dinar" but 11
    // takes "dinara". Thousands and para are feminine ("dve hiljade", "dve pare"), millions
    // masculine. Zero para are left out, zero dinars are not.
    struct Case { double amount; const char16_t* want; } cases[] = {
        {1234.50, u"hiljadu dvesta trideset četiri dinara i pedeset para"},
        {21.01, u"dvadeset jedan dinar i jedna para"},
        {2.02, u"dva dinara i dve pare"},
        {11.11, u"jedanaest dinara i jedanaest para"},
        {0.05, u"nula dinara i pet para"},
        {100, u"sto dinara"},
        {2000, u"dve hiljade dinara"},
        {21000, u"dvadeset jedna hiljada dinara"},
        {12000, u"dvanaest hiljada dinara"},
        {1000000, u"milion dinara"},
        {3500000, u"tri miliona petsto hiljada dinara"},
        {2000000000, u"dve milijarde dinara"},
        {999999999999.99, u"devetsto devedeset devet milijardi devetsto devedeset devet miliona devetsto "
                          u"devedeset devet hiljada devetsto devedeset devet dinara i devedeset devet para"},
        {1e12, u"bilion ili više!"},
        {-0.01, u"negativan broj!"},
    };
    // One string serves all the cases, so each call must replace the former text, not append to
    // it.
    std::u16string out;
    for (const auto& c : cases) {
        AmountInWords(c.amount, out);
        EXPECT_EQ(out, c.want) << c.amount;
    }
}

TEST(SmallUtilities, PackingCommasAndTheMenu) {
    EXPECT_EQ(PackByteHigh(3, 0x123456), 0x03123456);
    EXPECT_EQ(UnpackLow24(0x03123456), 0x123456);
    EXPECT_EQ(UnpackHigh8(0x03123456), 3);
    // The high byte is read back as signed, so -1 survives although it is stored as 0xFF.
    EXPECT_EQ(UnpackHigh8(PackByteHigh(-1, 5)), -1);
    // Must be a writable array, as both helpers change the text in place. The second call works on
    // the result of the first, so the point that was there from the start becomes a comma too.
    char text[] = "1,5;2.5";
    EXPECT_STREQ(CommaToPoint(text), "1.5;2.5");
    EXPECT_STREQ(PointToComma(text), "1,5;2,5");

    std::vector<MenuEntry> menu{{1, u"Prvo", false}, {2, u"Drugo", false}};
    // The first entry of the given menu is dropped. Then 0x800 adds a separator, the unknown 99
    // adds nothing, and 0 ends the list, so 32851 behind it is not reached.
    const int ids[] = {32852, 0x800, 99, 32850, 32854, 0, 32851};
    BuildContextMenu(menu, true, ids);
    ASSERT_EQ(menu.size(), 5u);
    EXPECT_EQ(menu[0].caption, u"Drugo");
    EXPECT_EQ(menu[1].caption, u"Otvori");
    EXPECT_TRUE(menu[2].separator);
    EXPECT_EQ(menu[3].caption, u"Kartica");
    EXPECT_EQ(menu[4].caption, u"Otvori dokument");
}

TEST(ReadFileLine, SplitsAtCrLfDropsCrsAndStopsAtTheLimit) {
    testing_support::TempDir dir;
    const auto path = dir.path() / "lines.txt";
    // Binary mode keeps the CR and LF bytes exactly as written, and the temporary stream closes at
    // the end of the statement, so the data is in the file before it is opened below.
    std::ofstream(path, std::ios::binary) << "prva\r\ndru\rga\nista\r\nxyz";
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // The caller keeps the position: each call reads from it and moves it past what it consumed.
    int64_t at = 0;
    char buf[8];
    EXPECT_EQ(ReadFileLine(fd, at, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "prva");
    // The buffer holds seven characters and the terminator. The lone CR in "dru\rga" is dropped,
    // the LF counts as text, and the rest of "ista" is left for the next call.
    EXPECT_EQ(ReadFileLine(fd, at, buf, sizeof buf), 7);  // a lone LF is text, the limit ends it
    EXPECT_STREQ(buf, "druga\ni");
    EXPECT_EQ(ReadFileLine(fd, at, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "sta");
    EXPECT_EQ(ReadFileLine(fd, at, buf, sizeof buf), 3);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(ReadFileLine(fd, at, buf, sizeof buf), 0);
    {
        at = 0;
        // The third read fails after 'p' and 'r' were delivered one byte per read, so the two
        // characters already read are returned.
        testing_support::ScopedFileFaults fail(sys::FileCall::Read, 3, EIO);
        EXPECT_EQ(ReadFileLine(fd, at, buf, sizeof buf), 2);  // a failed read ends the line
        EXPECT_STREQ(buf, "pr");
    }
    ::close(fd);
}

}  // namespace
