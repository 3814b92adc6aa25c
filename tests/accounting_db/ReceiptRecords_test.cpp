/*
 * Checks the in-memory rules of the receipt records: how header texts are bounded, how payments
 * are summed, which receipts a filter accepts and how an old-layout receipt becomes a new one. No
 * files are opened; each test fills a zeroed record or a filter and looks at the result. Fields go
 * through ByValue in the comparisons because the records are packed and gtest takes its arguments
 * by reference, which a packed field cannot safely bind to.
 */
#include "accounting_db/ReceiptRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>
#include "tests/support/ByValue.h"

namespace {

TROBHDR ZeroHeader() {
    TROBHDR h;
    std::memset(&h, 0, sizeof h);
    return h;
}

TEST(TrobHdr, TextFieldsAreBoundedByTheirWidth) {
    TROBHDR h = ZeroHeader();
    // A file from elsewhere may fill the field without a terminator; the
    // next field's bytes must not leak into the text.
    for (int i = 0; i < 30; ++i)
        h.invoiceNo[i] = u'A' + i % 26;
    // Holds two UTF-16 units of 'A', so a read that ran past the field would return more than 30
    // characters.
    h.takenFrom = 0x00410041;
    EXPECT_EQ(h.GetInvoiceNo().size(), 30u);

    // The text has 33 characters; 29 are kept, and the last of the field's 30 places holds the
    // terminator.
    h.SetBuyerId(u"10:123456789012345678901234567890");
    EXPECT_EQ(h.GetBuyerId().size(), 29u);
    EXPECT_EQ(ByValue(h.buyerId[29]), 0);
    EXPECT_EQ(ByValue(h.buyerOptional[0]), 0);  // nothing written past the field

    h.SetBuyerOptional(u"20:7");
    EXPECT_EQ(h.GetBuyerOptional(), u"20:7");
    h.SetBuyerOptional(u"");
    EXPECT_EQ(h.GetBuyerOptional(), u"");
}

TEST(TrobHdr, TextsWorkAtAnOddAddress) {
    // Records are packed: in a byte buffer a header may start anywhere.
    alignas(8) unsigned char raw[sizeof(TROBHDR) + 1] = {};
    // The buffer is aligned to 8, so one byte further is sure to be an odd address; its extra byte
    // makes room for the shift.
    TROBHDR* h = new (raw + 1) TROBHDR{};
    h->SetInvoiceNo(u"3/15");
    EXPECT_EQ(h->GetInvoiceNo(), u"3/15");
    EXPECT_EQ(raw[1 + offsetof(TROBHDR, invoiceNo)], '3');
}

TEST(TrobHdr, SumPaymentsTakesEntrySevenOnlyWhenAsked) {
    TROBHDR h = ZeroHeader();
    // Entry i holds 2 to the power i, so a sum shows exactly which entries went in: 255 is all
    // eight, 127 is all but entry 7 with its 128.
    for (int i = 0; i < 8; ++i)
        h.payments[i] = 1 << i;
    EXPECT_EQ(h.SumPayments(true), 255.0);
    EXPECT_EQ(h.SumPayments(false), 127.0);
    h.ClearPayments();
    EXPECT_EQ(h.SumPayments(true), 0.0);
}

TEST(TrobHdr, IssueTimeZeroIsEmptyWhateverElseItHolds) {
    TROBHDR h = ZeroHeader();
    h.total = 12.5;
    h.processorTime = 99;
    h.lineCount = 3;
    EXPECT_TRUE(h.IsEmpty());
    // Only exactly zero means empty; a time before 1970 is still a time.
    h.issueTime = -1;
    EXPECT_FALSE(h.IsEmpty());
}

TEST(RacFilter, ConstructorMasks) {
    // 0x1F has bits 0 to 4 set, so kinds 0 to 4 are accepted; 0x3 does the same for transactions 0
    // and 1.
    EXPECT_EQ(CRacFilter(true).Kinds(), 0x1Fu);
    EXPECT_EQ(CRacFilter(true).Transactions(), 0x3u);
    EXPECT_EQ(CRacFilter(false).Kinds(), 0u);
    EXPECT_EQ(CRacFilter(false).Transactions(), 0u);
}

TEST(RacFilter, SetKindsTakesValuesModulo32AndReplacesTheMask) {
    CRacFilter f(true);
    // 33 modulo 32 is 1, so bit 1 is set; bits 2 and 3 from the constructor's mask must be gone.
    f.SetKinds({0, 4, 33});
    EXPECT_EQ(f.Kinds(), (1u << 0) | (1u << 4) | (1u << 1));
    f.SetTransactions({});
    EXPECT_EQ(f.Transactions(), 0u);
    // -1 wraps to 31 and sets the top bit.
    std::vector<int16_t> list{1, -1};
    f.SetTransactions(list.begin(), list.end());
    EXPECT_EQ(f.Transactions(), (1u << 1) | (1u << 31));
}

TEST(RacFilter, AcceptsByBothMasksAndNeverValuesOutsideTheMask) {
    CRacFilter f(true);
    f.SetKinds({0, 4});
    f.SetTransactions({1});
    struct Case { int16_t kind, transaction; bool accepted; } cases[] = {
        {0, 1, true},
        {4, 1, true},
        {1, 1, false},   // kind not listed
        {0, 0, false},   // transaction not listed
        {40, 1, false},  // 40 would wrap onto bit 8 in a plain shift
        {-1, 1, false},
        {0, -1, false},
    };
    // Has the very bits set on which a wrapped shift would land: 40 modulo 32 is 8, and -1 gives
    // 31. A refusal below therefore has to come from a range check and not from a clear bit.
    CRacFilter everything(false);
    everything.SetKinds({0, 1, 2, 3, 4, 8, 31});
    everything.SetTransactions({0, 1, 31});
    for (const auto& c : cases) {
        TROBHDR h = ZeroHeader();
        h.kind = c.kind;
        h.transaction = c.transaction;
        EXPECT_EQ(f.Accepts(h), c.accepted) << c.kind << "/" << c.transaction;
    }
    TROBHDR h = ZeroHeader();
    h.kind = 40;
    EXPECT_FALSE(everything.Accepts(h));
    h.kind = -1;
    EXPECT_FALSE(everything.Accepts(h));
}

TEST(ConvertOldReceipt, MapsEveryField) {
    TROBHDR_OLD old;
    std::memset(&old, 0, sizeof old);
    old.posting = 11;
    old.registerNo = 3;
    old.cashier = 5;
    old.customer = 77;
    old.time = -100;  // before 1970: widened with its sign
    old.total = 80;
    old.payment1 = 100;
    old.payment3 = -1;   // not > 0: dropped
    old.payment2 = 2;
    old.payment7 = -7;   // != 0: kept
    old.payment5 = 0;
    // With the flag set, the receipt's total of 80 goes into payment entry 4.
    old.flag = 1;
    old.receiptNo = 15;
    old.number = 9;
    old.firstLine = 4;
    old.lineCount = -2;

    const TROBHDR h = ConvertOldReceipt(old);
    EXPECT_EQ(ByValue(h.posting), 11);
    EXPECT_EQ(ByValue(h.registerNo), 3);
    EXPECT_EQ(ByValue(h.cashier), 5);
    EXPECT_EQ(ByValue(h.kind), 0);
    EXPECT_EQ(ByValue(h.transaction), 0);
    EXPECT_EQ(ByValue(h.cardCustomer), 77);
    EXPECT_EQ(ByValue(h.issueTime), -100);
    // The old record has one time, which fills both time fields.
    EXPECT_EQ(ByValue(h.processorTime), -100);
    EXPECT_EQ(ByValue(h.total), 80.0);
    // Each old payment lands in the entry of its own number; entry 3 is 0 because -1 was dropped,
    // while entry 7 keeps its -7.
    const double want[8] = {0, 100, 2, 0, 80, 0, 0, -7};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(ByValue(h.payments[i]), want[i]) << i;
    EXPECT_EQ(ByValue(h.oldFormatFlag), 1);
    EXPECT_EQ(h.GetInvoiceNo(), u"3/15");
    EXPECT_EQ(ByValue(h.takenFrom), 0);
    EXPECT_EQ(ByValue(h.sourceRecord), 9);
    EXPECT_EQ(ByValue(h.firstLine), 4);
    EXPECT_EQ(ByValue(h.lineCount), -2);
    EXPECT_EQ(h.GetBuyerId(), u"");
    for (int i = 5; i < 30; ++i)
        EXPECT_EQ(ByValue(h.invoiceNo[i]), 0);
}

TEST(ConvertOldReceipt, ClearFlagLeavesEntryFourEmpty) {
    TROBHDR_OLD old;
    std::memset(&old, 0, sizeof old);
    old.total = 50;
    old.payment5 = 50;
    const TROBHDR h = ConvertOldReceipt(old);
    EXPECT_EQ(ByValue(h.payments[4]), 0.0);
    EXPECT_EQ(ByValue(h.payments[5]), 50.0);
    // Zero register and receipt numbers still give a text, not an empty invoice number.
    EXPECT_EQ(h.GetInvoiceNo(), u"0/0");
}

}  // namespace
