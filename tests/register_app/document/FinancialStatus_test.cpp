/*
 * Runs a register's turnover report against real receipt and deposit files in a temporary folder,
 * with a settable clock and a printer callback that records each printout and answers as told. The
 * receipt file, the deposit file and the report object are shared: a test writes receipts and a
 * deposit, calls Refresh to recompute the rows, then reads or prints them. The reset time kept
 * with the deposit decides which receipts still count, so moving the clock before a reset matters.
 */
#include "register_app/document/FinancialStatus.h"

#include <gtest/gtest.h>

#include "accounting_db/CTrobHdrSet.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "register_app/files/Depozit.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace {

// 15.03.2026 10:20:30 in Belgrade, and its midnight (the first reset time).
constexpr int64_t kNow = 1773566430;
constexpr int64_t kMidnight = 1773529200;

using RowList = std::vector<std::pair<std::u16string, std::u16string>>;

// The defaults describe a signed sale from an hour ago, after the midnight reset, so a case names
// just what differs. Designated initializers must follow the order of these members.
struct Receipt {
    int16_t kind = 0;
    int16_t transaction = 0;
    int64_t signedAt = kNow - 3600;  // 0: unsigned
    double total = 0;
    int slot = 1;
    double paid = 0;
    int32_t cardCustomer = 0;
    int64_t issued = kNow - 3600;
};

// Members are built in the order written, so the folder and the clock stand before the files that
// use them, and the report object comes last because it works on the files above it. Destruction
// runs in reverse, which removes the folder after its users are gone.
class FinancialStatusTest : public ::testing::Test {
protected:
    // Writes a header without line records. A zero total also gives a line count of 0, which is
    // how the card deposits in these tests look: a payment with nothing sold.
    void Add(const Receipt& r) {
        receipts.Clear();
        TROBHDR& h = receipts.Header();
        h.registerNo = 1;
        h.issueTime = r.issued;
        h.processorTime = r.signedAt;
        h.kind = r.kind;
        h.transaction = r.transaction;
        h.total = r.total;
        h.payments[r.slot] = r.paid;
        h.cardCustomer = r.cardCustomer;
        h.lineCount = r.total != 0 ? 1 : 0;
        receipts.WriteHeaderOnly();
    }
    RowList Rows() {
        RowList out;
        for (const auto& r : status.Rows())
            out.emplace_back(r.caption, r.AmountText());
        return out;
    }

    testing_support::TempDir dir;
    sys::ScopedClock clock{[this] { return now; }};
    int64_t now = kNow;
    CTrobHdrSet receipts{dir.folder(), 1};
    Depozit depozit{dir.folder()};
    std::vector<std::vector<PrintLine>> printed;
    bool printerAccepts = true;
    doc::FinancialStatus status{receipts, depozit, 4, {u"Radnja", u"", u"Grad"},
                                [this](std::vector<PrintLine>& lines) {
                                    // Recorded before the answer is given, so a refused printout
                                    // is counted too.
                                    printed.push_back(lines);
                                    return printerAccepts;
                                }};
};

// Cash is what was paid less the change: 1000 paid for 870 counts as 870. Refunds are stored
// negative and simply add up, 1000 - 200 = 800. The deposit is listed apart from turnover and
// joins it only in the cash total, 5800. Card deposits are unsigned, so their issue time is
// compared with the reset: the one ten seconds before midnight is left out.
TEST_F(FinancialStatusTest, TurnoverBySlotFromTheReceiptsThatCount) {
    struct Case {
        const char* what;
        std::vector<Receipt> receipts;
        double deposit;
        RowList rows;
    } cases[] = {
        {"change is taken out of cash", {{.total = 870, .paid = 1000}}, 0,
         {{u"Gotovina", u"870,00"}, {u"UKUPAN PROMET:", u"870,00"}}},
        {"a refund is stored negative",
         {{.total = 1000, .paid = 1000}, {.transaction = 1, .total = -200, .paid = -200}},
         0,
         {{u"Gotovina", u"800,00"}, {u"UKUPAN PROMET:", u"800,00"}}},
        {"the float",
         {{.total = 800, .paid = 800}},
         5000,
         {{u"Gotovina", u"800,00"},
          {u"UKUPAN PROMET:", u"800,00"},
          {u"Depozit:", u"5000,00"},
          {u"Ukupno gotivina:", u"5800,00"}}},
        {"proforma, copy, training and unsigned do not count",
         {{.kind = 1, .total = 10, .paid = 10},
          {.kind = 2, .total = 10, .paid = 10},
          {.kind = 3, .total = 10, .paid = 10},
          {.signedAt = 0, .total = 10, .paid = 10}},
         0,
         {}},
        {"slot 7 is never shown", {{.total = 10, .slot = 7, .paid = 10}}, 0, {}},
        {"card deposits count by issue time from the reset",
         {{.signedAt = 0, .slot = 3, .paid = 500, .cardCustomer = 9, .issued = kMidnight - 10},
          {.signedAt = 0, .slot = 3, .paid = 300, .cardCustomer = 9, .issued = kMidnight + 10}},
         0,
         {{u"Čekovi:", u"300,00"}, {u"UKUPAN PROMET:", u"300,00"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        receipts.ClearAll();
        for (const Receipt& r : c.receipts)
            Add(r);
        // Set in each case, zero included, because the deposit file outlives the case and would
        // carry 5000 into the next one.
        depozit.SetAmount(c.deposit);
        status.Refresh();
        EXPECT_EQ(Rows(), c.rows);
    }
}

// The reset must wait for the printer's acceptance, or a failed printout would lose the day's
// figures. The file is compared byte by byte to show that neither a refused Z nor an accepted X
// touches it.
TEST_F(FinancialStatusTest, ZPrintsThenResetsOnlyWhenThePrintoutWasAccepted) {
    Add({.total = 800, .paid = 800});
    depozit.SetAmount(5000);
    status.Refresh();
    const std::string file = sys::toUtf8(depozit.Path());
    const std::string before = testing_support::fileBytes(file);

    printerAccepts = false;
    EXPECT_FALSE(status.PrintZ());
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(testing_support::fileBytes(file), before) << "a failed Z resets nothing";
    EXPECT_EQ(status.Rows().size(), 4u);

    printerAccepts = true;
    // A minute later than the sale was reported, so the new reset time can be told apart from the
    // old clock value.
    now = kNow + 60;
    EXPECT_TRUE(status.PrintX());
    EXPECT_EQ(testing_support::fileBytes(file), before) << "X never resets";
    EXPECT_TRUE(status.PrintZ());
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(sys::toUtf8(printed[2][6].text), "DNEVNI IZVEŠTAJ (Z) KASE br. 4");
    EXPECT_FALSE(status.HasRows());
    // A second object reads the folder afresh, which proves the reset reached the disk and not
    // just the object in memory.
    Depozit again(dir.folder());
    EXPECT_EQ(again.Amount(), 0);
    EXPECT_EQ(again.ClearTime(), kNow + 60);
    EXPECT_FALSE(status.PrintX()) << "no rows, no report";
    EXPECT_EQ(printed.size(), 3u);
}

TEST_F(FinancialStatusTest, ResetWithoutPrinting) {
    Add({.total = 800, .paid = 800});
    status.Refresh();
    // The reset moves the start of counting to now; the sale signed an hour earlier falls before
    // it and its rows disappear.
    status.Reset();
    EXPECT_TRUE(printed.empty());
    EXPECT_FALSE(status.HasRows());
    EXPECT_EQ(depozit.ClearTime(), kNow);
}

// The second argument asks for a slip. Entering 5000 again an hour later keeps the first time, so
// the slip shows 10:20:30 and not 11:20:30; a different amount, 6000, takes the current time.
TEST_F(FinancialStatusTest, TheSameAmountKeepsItsTimeAndTheSlipShowsIt) {
    status.EnterDeposit(5000, false);
    EXPECT_EQ(depozit.DepositTime(), kNow);
    now = kNow + 3600;
    EXPECT_TRUE(status.EnterDeposit(5000, true));
    EXPECT_EQ(depozit.DepositTime(), kNow);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(sys::toUtf8(printed[0][2].text), "DEPOZIT KASE br. 4");
    EXPECT_EQ(sys::toUtf8(printed[0][5].text), "Vreme:                          10:20:30");
    status.EnterDeposit(6000, false);
    EXPECT_EQ(depozit.DepositTime(), kNow + 3600);
    EXPECT_EQ(printed.size(), 1u);
}

}  // namespace
