/*
 * Checks what the register shows and prints about its turnover, and which menu commands it offers.
 * FinancialStatusRows turns eight payment totals and a float into captioned rows, and
 * TurnoverReport sets such rows into a printout, so the report tests build on the first function.
 * The status and printout tests call plain functions with fixed input and a fixed time. The menu
 * test instead puts the fixture's document into one state after another and reads
 * RegisterMenuState.
 */
#include "register_app/document/RegisterReports.h"

#include <gtest/gtest.h>

#include "platform/sys/utf.h"
#include "tests/register_app/document/DocFixture.h"

namespace {

using doc_test::DocTest;

// 15.03.2026 10:20:30 in Belgrade.
constexpr int64_t kNow = 1773566430;

std::string Utf8(const std::u16string& s) { return sys::toUtf8(s); }

struct Row {
    const char16_t* caption;
    const char16_t* amount;
};

// The size is asserted first because the loop indexes rows by the position in want; on a mismatch
// the assertion leaves this helper before any access out of range.
void ExpectRows(const std::vector<doc::StatusRow>& rows, std::initializer_list<Row> want) {
    ASSERT_EQ(rows.size(), want.size());
    size_t i = 0;
    for (const Row& w : want) {
        EXPECT_EQ(rows[i].caption, w.caption) << i;
        EXPECT_EQ(rows[i].AmountText(), w.amount) << i;
        ++i;
    }
}

// A slot gets a row only when its total is above zero, and the turnover adds slots 0 to 6:
// 1+2+3+4+5+6+7 = 28, with the 99 in slot 7 left out. The float gets its own row, but the sum of
// cash needs a cash row too: 800 + 5000 = 5800, while a float of 50 beside card payments gives no
// sum.
TEST(FinancialStatus, RowsBySlotTurnoverAndFloat) {
    struct Case {
        const char* what;
        double totals[8];
        double deposit;
        // The list does not own its elements. Initialising the cases array directly with braces
        // keeps them alive as long as cases; a Case copied out of this scope would point at dead
        // rows.
        std::initializer_list<Row> rows;
    } cases[] = {
        {"cash only", {0, 870, 0, 0, 0, 0, 0, 0}, 0, {{u"Gotovina", u"870,00"}, {u"UKUPAN PROMET:", u"870,00"}}},
        {"cash with the float",
         {0, 800, 0, 0, 0, 0, 0, 0},
         5000,
         {{u"Gotovina", u"800,00"},
          {u"UKUPAN PROMET:", u"800,00"},
          {u"Depozit:", u"5000,00"},
          {u"Ukupno gotivina:", u"5800,00"}}},
        {"float without cash", {0, 0, 100, 0, 0, 0, 0, 0}, 50,
         {{u"Platna kartica:", u"100,00"}, {u"UKUPAN PROMET:", u"100,00"}, {u"Depozit:", u"50,00"}}},
        {"every slot, slot 7 never",
         {1, 2, 3, 4, 5, 6, 7, 99},
         0,
         {{u"Ostalo:", u"1,00"},
          {u"Gotovina", u"2,00"},
          {u"Platna kartica:", u"3,00"},
          {u"Čekovi:", u"4,00"},
          {u"Virman:", u"5,00"},
          {u"Vaučer:", u"6,00"},
          {u"IPS:", u"7,00"},
          {u"UKUPAN PROMET:", u"28,00"}}},
        {"negative slots (refunds beyond sales) are not shown", {0, -200, 0, 0, 0, 0, 0, 0}, 0, {}},
        {"nothing", {0, 0, 0, 0, 0, 0, 0, 500}, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectRows(doc::FinancialStatusRows(c.totals, c.deposit), c.rows);
    }
}

// Order counts here as well as content. Texts are compared as UTF-8 on both sides, which does not
// change equality and keeps a failure message readable.
void ExpectPrintout(const std::vector<PrintLine>& got, std::initializer_list<PrintLine> want) {
    ASSERT_EQ(got.size(), want.size());
    size_t i = 0;
    for (const PrintLine& w : want) {
        EXPECT_EQ(got[i].kind, w.kind) << i;
        EXPECT_EQ(Utf8(got[i].text), Utf8(w.text)) << i;
        EXPECT_EQ(got[i].value, w.value) << i;
        ++i;
    }
}

// The text is 23 characters; with 8 and 7 equals signs and two spaces it makes 40. Each character
// is one UTF-16 unit, so size() can be compared with kSlipWidth.
const std::u16string kBanner = u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН =======";

TEST(RegisterPrintouts, DepositSlip) {
    // Caption and value are padded apart to the full width: "Datum:" takes 6, the date 10, so 24
    // spaces lie between. The title is not padded but carries kCentred in its value field.
    ExpectPrintout(doc::DepositSlip(3, 5000, kNow),
                   {
                       {PrintLine::kLarge, kBanner, 0},
                       {PrintLine::kRule, u"", 0},
                       {PrintLine::kText, u"DEPOZIT KASE br. 3", PrintLine::kCentred},
                       {PrintLine::kRule, u"", 0},
                       {PrintLine::kText, u"Datum:                        15.03.2026", 0},
                       {PrintLine::kText, u"Vreme:                          10:20:30", 0},
                       {PrintLine::kText, u"Gotovina:                        5000,00", 0},
                       {PrintLine::kRule, u"", 0},
                       {PrintLine::kLarge, kBanner, 0},
                   });
    EXPECT_EQ(kBanner.size(), size_t(doc::kSlipWidth));
}

TEST(RegisterPrintouts, XAndZReports) {
    const double totals[8] = {0, 800, 0, 0, 0, 0, 0, 0};
    const auto rows = doc::FinancialStatusRows(totals, 0);
    // The empty middle line must still be printed as a blank line, not skipped.
    const std::array<std::u16string, 3> premises = {u"Prodavnica Šumadija", u"", u"Beograd"};
    // Both kinds share one layout, and only the title differs. With a float of 0, the rows are
    // just cash and turnover.
    for (auto kind : {doc::ReportKind::X, doc::ReportKind::Z}) {
        const bool x = kind == doc::ReportKind::X;
        SCOPED_TRACE(x ? "X" : "Z");
        ExpectPrintout(doc::TurnoverReport(kind, premises, 12, kNow, rows),
                       {
                           {PrintLine::kLarge, kBanner, 0},
                           {PrintLine::kRule, u"", 0},
                           {PrintLine::kText, u"Prodavnica Šumadija", 0},
                           {PrintLine::kText, u"", 0},
                           {PrintLine::kText, u"Beograd", 0},
                           {PrintLine::kRule, u"", 0},
                           {PrintLine::kText,
                            x ? u"PRESEK (X) PAZARA KASE br. 12" : u"DNEVNI IZVEŠTAJ (Z) KASE br. 12",
                            PrintLine::kCentred},
                           {PrintLine::kRule, u"", 0},
                           {PrintLine::kText, u"Datum:                        15.03.2026", 0},
                           {PrintLine::kText, u"Vreme:                          10:20:30", 0},
                           {PrintLine::kText, u"Gotovina                          800,00", 0},
                           {PrintLine::kText, u"UKUPAN PROMET:                    800,00", 0},
                           {PrintLine::kRule, u"", 0},
                           {PrintLine::kLarge, kBanner, 0},
                       });
    }
    // FinancialStatusRows returns no rows when no reported slot is positive, so a register without
    // turnover prints not even the banner.
    EXPECT_TRUE(doc::TurnoverReport(doc::ReportKind::Z, premises, 12, kNow, {}).empty()) << "no rows, no report";
}

// The line break appears only between two active connections, and with neither the text is empty.
TEST(RegisterMenu, ProcessorCheckSummary) {
    EXPECT_EQ(doc::ProcessorCheckText(true, true), u"VPFR konekcija je aktivna.\nLPFR konekcija je aktivna.");
    EXPECT_EQ(doc::ProcessorCheckText(false, true), u"LPFR konekcija je aktivna.");
    EXPECT_EQ(doc::ProcessorCheckText(true, false), u"VPFR konekcija je aktivna.");
    EXPECT_EQ(doc::ProcessorCheckText(false, false), u"");
}

class RegisterMenuTest : public DocTest {};

TEST_F(RegisterMenuTest, EnablingByReceiptState) {
    // In these cases posted receipts are offered only while there are no lines. A refund can start
    // from an empty receipt or a finished normal or proforma one, a copy from an empty or a
    // finished normal one. Training can be switched on an empty receipt, or at any point once it
    // is on.
    struct Case {
        const char* what;
        bool lines;
        int16_t kind, transaction;
        bool finished, training;
        // posted, refund, proforma, copy, "Obuka"
        bool posted, refund, proforma, copy, obuka;
        const char16_t* caption;
    } cases[] = {
        {"empty", false, 0, 0, false, false, true, true, true, true, true, u"&Predračun"},
        {"lines", true, 0, 0, false, false, false, false, true, false, false, u"Tekući račun u predračun"},
        {"finished Normal", true, 0, 0, true, false, false, true, false, true, false, u"Tekući račun u predračun"},
        {"finished proforma", true, 1, 0, true, false, false, true, true, false, false, u"Vrati predračun u račun"},
        {"refund", true, 0, 1, false, false, false, false, false, false, false, u"Tekući račun u predračun"},
        {"copy", true, 2, 0, true, false, false, false, false, false, false, u"&Predračun"},
        {"training with lines", true, 3, 0, false, true, false, false, false, false, true, u"&Predračun"},
        {"training, empty", false, 3, 0, false, true, true, true, false, false, true, u"&Predračun"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The document is shared by all cases, so each starts from a new receipt. During
        // NewReceipt and Enter conf.training still has the value of the case before; it and the
        // header fields are overwritten before the menu state is read.
        doc->NewReceipt(false);
        if (c.lines)
            Enter(102, 1);
        doc->Header().kind = c.kind;
        doc->Header().transaction = c.transaction;
        doc->SetFinished(c.finished);
        conf.training = c.training;
        const doc::MenuState s = doc::RegisterMenuState(*doc);
        EXPECT_EQ(s.postedReceipts, c.posted);
        EXPECT_EQ(s.refund, c.refund);
        EXPECT_EQ(s.proforma, c.proforma);
        EXPECT_EQ(s.copy, c.copy);
        EXPECT_EQ(s.training, c.obuka);
        EXPECT_EQ(s.trainingOn, c.training);
        EXPECT_EQ(Utf8(s.proformaCaption), Utf8(c.caption));
    }
}

}  // namespace
