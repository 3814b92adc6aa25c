/*
 * Checks the rules that turn a receipt header into posting values: the turnover kind, the posting
 * date and the customer's debt. The headers are built in memory, so no database is opened. The
 * debt rule is tried both for an ordinary posting and for a header update, which differ only in
 * how a zero payment counts.
 */
#include "accounting_db/TrobRacPosting.h"

#include <gtest/gtest.h>

#include "foundation/mlib/CTime.h"
#include "foundation/mlib/DTime.h"
#include "tests/support/ReceiptBuilder.h"

namespace {

using namespace receipt_posting;

TEST(ReceiptPosting, KindsAndDate) {
    struct Case { int16_t kind; int16_t turnover; } cases[] = {
        {0, 4}, {4, 4}, {1, -1000}, {2, -1000}, {3, -1000}, {7, -1000},
    };
    for (const Case& c : cases) {
        TROBHDR h{};
        h.kind = c.kind;
        EXPECT_EQ(TurnoverKind(h), c.turnover) << c.kind;
    }
    TROBHDR h{};
    h.processorTime = MLib::CTime(2026, 3, 29, 0, 30, 0).GetTime();  // the night the clocks go forward
    EXPECT_EQ(PostingDate(h), MLib::DTime(MLib::CTime(2026, 3, 29, 0, 0, 0)).GetValue());
    // The last second of the same day, which is only 23 hours long, must still give that day's
    // midnight, so the date cannot rest on 24-hour arithmetic alone.
    h.processorTime = MLib::CTime(2026, 3, 29, 23, 59, 59).GetTime();
    EXPECT_EQ(PostingDate(h), MLib::DTime(MLib::CTime(2026, 3, 29, 0, 0, 0)).GetValue());
}

TEST(ReceiptPosting, Debts) {
    struct Case {
        const char* what;
        double total;
        int16_t transaction;
        int32_t entry;
        bool zeroIsTotal;
        Debt want;
    } cases[] = {
        {"sale paid by card entry 2", 100, 0, 2, false, {-998, 60, u"INV-1"}},
        {"refund", -100, 1, 2, false, {5, 60, u"INV-1"}},
        {"no card entry (-1) owes the total, not the byte at +154", 100, 0, -1, false, {-998, 100, u"INV-1"}},
        {"an entry past the payments owes the total", 100, 0, 9, false, {-998, 100, u"INV-1"}},
        {"entry 7 is a payment", 100, 0, 7, false, {-998, 7, u"INV-1"}},
        {"a zero payment stays for a posting", 100, 0, 4, false, {-998, 0, u"INV-1"}},
        {"a zero payment owes the total for a header update", 100, 0, 4, true, {-998, 100, u"INV-1"}},
        {"card deposit: entries 0..6", 0, 0, 2, false, {4, 1 + 60 + 30, u"Uplata na kasi"}},
    };
    for (const Case& c : cases) {
        // Entry 4 is not listed and reads 0, which feeds the two zero-payment cases. The deposit
        // adds entries 0, 2 and 3 to 91 and leaves out the 7 in entry 7.
        const TROBHDR h = testing_support::ReceiptSpec{.invoice = u"INV-1", .transaction = c.transaction,
                                                       .total = c.total, .paid = {{0, 1}, {2, 60}, {3, 30}, {7, 7}}}
                              .Header();
        const Debt d = DebtOf(h, c.entry, c.zeroIsTotal);
        EXPECT_EQ(d.kind, c.want.kind) << c.what;
        EXPECT_DOUBLE_EQ(d.amount, c.want.amount) << c.what;
        EXPECT_EQ(d.text, c.want.text) << c.what;
    }
}

}  // namespace
