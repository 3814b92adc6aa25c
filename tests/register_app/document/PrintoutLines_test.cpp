// The journal's print lines and the consumer-card slip.
#include <gtest/gtest.h>

#include "platform/sys/utf.h"
#include "register_app/document/PrintoutLines.h"
#include "tools/processor_sim/Journal.h"

namespace {

using doc::JournalToPrintLines;
using doc::ReceiptPrintLines;

// Ends each line with CR LF, including the last; a piece without that ending is not taken as a
// line.
std::u16string J(std::initializer_list<std::u16string> lines) {
    std::u16string text;
    for (const auto& l : lines)
        text += l + u"\r\n";
    return text;
}

// Drops kind and value, so tests that care about centring, size or rules check those separately.
std::vector<std::u16string> Texts(const std::vector<PrintLine>& lines) {
    std::vector<std::u16string> out;
    for (const auto& l : lines)
        out.push_back(l.text);
    return out;
}

// The blanks around the first field are deliberate: the printed line must come out trimmed.
const doc::JournalHeading kHeading{{u"  100000001 ", u"Prodavnica d.o.o.", u"Radnja 1", u"Ulica 5", u"Beograd"}};

TEST(JournalToPrintLines, CutsLinesAndKeepsWhatFollowsANul) {
    // Built by count, since a literal taken as a pointer would end at the NUL and the text after
    // it would be lost before the test began.
    const std::u16string nul(1, u'\0');
    const auto lines = JournalToPrintLines(
        J({u"Укупно:" + nul + u"   12,00", std::u16string(95, u'x'), u""}) + u"no CR LF after this", {}, false, 0);
    // One line for the total and three for the 95 characters, cut into 40, 40 and 15. The empty
    // line and the tail without CR LF add nothing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, u"Укупно:    12,00") << "the NUL prints as a blank";
    EXPECT_EQ(lines[1].text.size(), 40u);
    EXPECT_EQ(lines[2].text.size(), 40u);
    EXPECT_EQ(lines[3].text.size(), 15u);
}

// In the heading, a line with a known caption is replaced by the matching field of the heading and
// centred, and a line with another caption is dropped. From the cashier line on, the text passes
// through unchanged, so the second tax number line stays as the journal has it. Nine lines go in
// and eight come out.
TEST(JournalToPrintLines, HeadingLinesBecomeTheAnswersFieldsCentred) {
    const auto lines = JournalToPrintLines(J({u"=========== ФИСКАЛНИ РАЧУН ============",
                                              u"ПИБ:                           100000001",
                                              u"Предузеће:                  Prodavnica",
                                              u"ЕСИР број:                         1/1.0",  // not a caption: skipped
                                              u"Место продаје:                  Radnja",
                                              u"Адреса:                            Ulica",
                                              u"Општина:                         Beograd",
                                              u"Касир:                             Pera",
                                              u"ПИБ:                           100000001"}),
                                           kHeading, false, 0);
    const std::vector<std::u16string> want = {u"=========== ФИСКАЛНИ РАЧУН ============",
                                              u"100000001",
                                              u"Prodavnica d.o.o.",
                                              u"Radnja 1",
                                              u"Ulica 5",
                                              u"Beograd",
                                              u"Касир:                             Pera",
                                              u"ПИБ:                           100000001"};
    EXPECT_EQ(Texts(lines), want);
    for (size_t i = 1; i <= 5; ++i)
        EXPECT_EQ(lines[i].value, PrintLine::kCentred) << i;
    EXPECT_EQ(lines[6].value, 0);
    EXPECT_EQ(lines[7].value, 0) << "heading mode ends for good";

    // The third argument leaves out the cashier line; the line after it still prints.
    const auto without = JournalToPrintLines(J({u"Касир:   Pera", u"Крај"}), {}, true, 0);
    EXPECT_EQ(Texts(without), std::vector<std::u16string>{u"Крај"});
}

// The notice is recognised by its text inside the rule characters, and only that line is enlarged.
TEST(JournalToPrintLines, TheNotFiscalNoticeIsLarge) {
    const auto lines = JournalToPrintLines(J({u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН =======", u"x"}), {}, false, 0);
    EXPECT_EQ(lines[0].kind, PrintLine::kLarge);
    EXPECT_EQ(lines[1].kind, PrintLine::kText);
}

// The place for the change is found from the tax table's header line. The line above it must be a
// rule, and the change goes before that rule; if the notice and a further rule stand above, it
// goes before the upper rule. With no line above the table, or one that is not a rule, no change
// is printed.
TEST(JournalToPrintLines, TheChangeGoesBeforeTheRuleAboveTheTaxTable) {
    const std::u16string rule(40, u'=');
    const std::u16string change = u"Повраћај:                          12,60";
    struct Case {
        const char* what;
        std::u16string journal;
        std::vector<std::u16string> want;
    } cases[] = {
        {"fiscal", J({u"Готовина:  100,00", rule, u"Ознака      Име"}),
         {u"Готовина:  100,00", change, rule, u"Ознака      Име"}},
        {"not fiscal",
         J({u"Готовина:  100,00", rule, u"ОВО НИЈЕ ФИСКАЛНИ РАЧУН", rule, u"Ознака      Име"}),
         {u"Готовина:  100,00", change, rule, u"ОВО НИЈЕ ФИСКАЛНИ РАЧУН", rule, u"Ознака      Име"}},
        {"one line", J({u"Ознака "}), {u"Ознака "}},
        {"two lines", J({rule, u"Ознака "}), {change, rule, u"Ознака "}},
        {"no rule", J({u"Готовина:  100,00", u"Ознака "}), {u"Готовина:  100,00", u"Ознака "}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts(JournalToPrintLines(c.journal, {}, false, 12.6)), c.want) << c.what;
    // The caption has 9 characters and the amount is right-aligned in the other 31, which fills
    // the 40 columns exactly.
    EXPECT_EQ(change.size(), 9u + 31u);
    EXPECT_EQ(JournalToPrintLines(cases[0].journal, {}, false, 0).size(), 3u) << "no change, no line";
}

// The picture is inserted before the last line, so a and b become a, picture, b.
TEST(ReceiptPrintLines, TheQrPictureGoesBeforeTheLastLine) {
    auto lines = ReceiptPrintLines(J({u"a", u"b"}), {}, false, 0, u"ПП");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].kind, PrintLine::kImage);
    EXPECT_EQ(lines[2].text, u"b");

    // An empty journal still gives the picture with an empty line after it. Here the last argument
    // also adds the signature line, which the first call with another value does not get.
    lines = ReceiptPrintLines(u"", {}, false, 0, u"КР");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].kind, PrintLine::kImage) << "with no journal the picture still prints";
    EXPECT_EQ(lines[1].text, u"");
    EXPECT_EQ(lines[2].text, u"Потпис купца: _________________________");
}

// Runs a whole journal through the conversion: 87.40 paid with 100 leaves the 12.60 passed as
// change. Lengths are counted after conversion to UTF-16, where each Cyrillic letter is one unit
// and so one column; in UTF-8 it would be two bytes.
TEST(ReceiptPrintLines, TheSimulatorsJournalFitsTheColumns) {
    processor_sim::JournalInput in;
    in.invoiceType = "Normal";
    in.transactionType = "Sale";
    in.tin = "100000001";
    in.items = {{"Хлеб/kom", "Ђ", 87.40, 1, 87.40}};
    in.payments = {{"Cash", 100}};
    in.total = 87.40;
    in.taxes = {{"Ђ", "ПДВ", 20, 14.57}};
    const auto lines =
        ReceiptPrintLines(sys::fromUtf8(processor_sim::BuildJournal(in)), kHeading, false, 12.6, u"ПП");
    size_t changeAt = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].text.size(), 40u) << i;
        if (lines[i].text.starts_with(u"Повраћај:"))
            changeAt = i;
    }
    // Zero means the change was not found. The test has to stop here, because the next checks look
    // at the lines after it.
    ASSERT_GT(changeAt, 0u);
    EXPECT_TRUE(lines[changeAt + 1].text.starts_with(u"===="));
    EXPECT_TRUE(lines[changeAt + 2].text.starts_with(u"Ознака"));
}

// The balance is credit minus debit. With 200 - 120 the card holds 80 and can buy for 1000 + 80 =
// 1080. With 100 - 300 it owes 200, shown without a sign under the other caption, and 100 - 200
// would be negative, so the purchase limit shows 0,00.
TEST(CardSlipLines, ShowsTheCardsStanding) {
    struct Case {
        double paid, debit, credit, limit;
        std::u16string balanceLine, limitLine;
        bool cardLine;
    } cases[] = {
        {0, 120, 200, 1000, PadLine(u"Stanje kartice:", u"80,00", 40), PadLine(u"Kupovina do:", u"1080,00", 40),
         false},
        {50, 300, 100, 100, PadLine(u"Dug kartice:", u"200,00", 40), PadLine(u"Kupovina do:", u"0,00", 40),
         true},
    };
    for (const auto& c : cases) {
        // The numbers are positional: receipt amount, paid by card, debit, credit, limit. All are
        // doubles, so swapping two would still compile.
        doc::CardSlip slip{{u"Radnja 1", u"", u"Beograd"}, u"K7", u"Ana", u"AB12CD34-AB12CD34-7", 150, c.paid,
                           c.debit, c.credit, c.limit};
        const auto lines = doc::CardSlipLines(slip);
        std::vector<std::u16string> want = {u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН =======",
                                            u"Radnja 1",
                                            u"",
                                            u"Beograd",
                                            u"",
                                            PadLine(u"Potrošač:", u"K7", 40),
                                            u"Ana",
                                            PadLine(u"Račun:", u"AB12CD34-AB12CD34-7", 40),
                                            PadLine(u"Iznos:", u"150,00", 40)};
        // The card's share has its own line only when something was paid with it.
        if (c.cardLine)
            want.push_back(PadLine(u"Int. kartica:", u"50,00", 40));
        want.insert(want.end(), {c.balanceLine, c.limitLine, u"", u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН =======",
                                 u"potpis:", u"", std::u16string(36, u'_')});
        EXPECT_EQ(Texts(lines), want);
        EXPECT_EQ(lines[0].kind, PrintLine::kLarge);
        // The rule has an empty text, just like the empty address line kept at index 2, so only
        // its kind tells them apart.
        EXPECT_EQ(lines[4].kind, PrintLine::kRule);
        EXPECT_EQ(lines[6].value, PrintLine::kRightAligned);
    }
}

}  // namespace
