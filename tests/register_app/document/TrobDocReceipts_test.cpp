// New receipts, unsigned receipts, holding, discounts, predicates, views,
// row texts and construction.
#include <cstring>

#include "tests/support/ByValue.h"
#include "foundation/mlib/CMyReg.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/Version.h"
#include "platform/sys/msgbox.h"
#include "register_app/document/SoftwareId.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/Peer.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"

namespace doc_test {
namespace {

// The size is compared first, and empty vectors skip memcmp because their data pointer may be
// null.
bool SameLines(const std::vector<TROBROP>& a, const std::vector<TROBROP>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(TROBROP)) == 0);
}

class ReceiptsTest : public DocTest {
protected:
    // The receipt on screen written as Pay writes it, signed moving the
    // counter, and on screen as that record.
    int Store(bool isSigned) {
        doc->Header().issueTime = 1700000000;
        // A signed write moves the counter along with the file. An unsigned one leaves the record
        // beyond the counter, which is how the document later recognises a receipt still to be
        // offered.
        const int n = WriteOnScreen(isSigned);
        doc->LoadReceipt(n);
        return n;
    }
    // Receipts 1 and 2 signed (2 and 1 lines), receipt 3 unsigned (3 lines).
    void ThreeReceiptsCounterTwo() {
        // The line file ends up with 2 + 1 + 3 = 6 lines, numbers the tests below rely on when
        // receipt 3 is deleted.
        Enter(101, 1);
        Enter(102, 1);
        Store(true);
        doc->NewReceipt(false);
        Enter(103, 1);
        Store(true);
        doc->NewReceipt(false);
        Enter(104, 1);
        Enter(105, 2);
        Enter(106, 3);
        Store(false);
        Reopen();
    }
    // A document made anew, as after a restart.
    void Reopen() {
        // The old document goes first, so that two of them do not have the receipt files open at
        // once. The view is added again because the list of views goes with the old document.
        doc.reset();
        doc = std::make_unique<TestDoc>(conf, *client, table, docHost);
        doc->AddView(&view);
    }
    size_t ProcessorRequests() { return lpfr.Requests().size(); }
};

// Three receipts are stored but the counter is 2, so the first NewReceipt loads receipt 3 instead
// of an empty one. The second takes the offer as declined and deletes it, after asking once.
TEST_F(ReceiptsTest, AnUnsignedLastReceiptIsOfferedOnceThenDeleted) {
    ThreeReceiptsCounterTwo();
    ASSERT_EQ(StoredCount(), 3);
    ASSERT_EQ(Counter(), 2);

    // Set so that the check below proves the offered receipt comes up unfinished, whatever the
    // state before it.
    doc->SetFinished(1);
    doc->NewReceipt(false);
    EXPECT_EQ(doc->RecordOnScreen(), 3);
    EXPECT_EQ(doc->Lines().size(), 3u);
    EXPECT_FALSE(doc->Finished());
    EXPECT_TRUE(doc->UnsignedOffered());
    EXPECT_EQ(StoredCount(), 3);

    doc->NewReceipt(false);
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(StoredLineCount(), 3) << "the line file ends after receipt 2's lines";
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_EQ(doc->RecordOnScreen(), 0);
    EXPECT_FALSE(doc->UnsignedOffered());
    EXPECT_EQ(ByValue(doc->Header().kind), 0);
    EXPECT_EQ(doc->asked, 1);
}

TEST_F(ReceiptsTest, ANewReceiptInTrainingModeIsATrainingReceipt) {
    conf.training = 1;
    doc->NewReceipt(false);
    EXPECT_EQ(ByValue(doc->Header().kind), CTrobDoc::kKindTraining);
}

TEST_F(ReceiptsTest, OnlyANewReceiptWithTheProcessorCheckAsksTheProcessor) {
    // Counts are compared with their values at the start, so requests made while the fixture was
    // set up do not matter.
    const auto pins = Count(lpfr.Requests(), processor_sim::Endpoint::Pin);
    size_t before = ProcessorRequests();
    doc->NewReceipt(false);
    EXPECT_EQ(ProcessorRequests(), before);
    doc->NewReceipt(true);
    EXPECT_GT(ProcessorRequests(), before);
    EXPECT_EQ(Count(lpfr.Requests(), processor_sim::Endpoint::Pin), pins) << "no PIN forced";
    EXPECT_TRUE(host.shown.empty());
}

TEST_F(ReceiptsTest, ARefusedDeleteLeavesTheUnsignedReceiptOnScreenAndInTheFile) {
    ThreeReceiptsCounterTwo();
    doc->NewReceipt(false);
    // From here the document's question before a delete is answered with no. The first NewReceipt
    // only offered the receipt, so the question comes with the second.
    doc->mayGo = false;
    doc->NewReceipt(true);
    EXPECT_EQ(doc->asked, 1);
    EXPECT_EQ(StoredCount(), 3);
    EXPECT_EQ(doc->RecordOnScreen(), 3);
    EXPECT_EQ(doc->Lines().size(), 3u);
    // The lines must stay along with the header: 2 + 1 + 3 = 6. Cutting the line file before
    // asking would leave receipt 3 without its lines.
    EXPECT_EQ(StoredLineCount(), 6);
}

// HoldReceipt works both ways, and the four states cover its choices: put the lines aside, bring
// the held receipt back to an empty screen, refuse when both exist, or do nothing when neither
// does.
TEST_F(ReceiptsTest, HoldingAReceipt) {
    enum class State { HeldWithLines, HeldEmpty, NoneHeldWithLines, NoneHeldEmpty };
    for (State state : {State::HeldWithLines, State::HeldEmpty, State::NoneHeldWithLines, State::NoneHeldEmpty}) {
        // A new document for each state, so a receipt held in one pass does not reach the next.
        Reopen();
        testing_support::ScriptedPresenter presenter;
        const bool held = state == State::HeldWithLines || state == State::HeldEmpty;
        if (held) {
            Enter(107, 2);
            doc->HoldReceipt();
            ASSERT_TRUE(doc->Held());
        }
        if (state == State::HeldWithLines || state == State::NoneHeldWithLines)
            Enter(102, 1);
        // A copy, because the call under test may replace the lines on screen.
        const auto linesBefore = doc->Lines();
        const double totalBefore = doc->Header().total;
        // An answer is queued just for the state that should show a box. The count at the end of
        // the loop checks that the others show none.
        if (state == State::HeldWithLines)
            presenter.answerBox(IDOK);
        // Entering lines and the first hold may have sent updates already. Clearing them proves
        // that this call sends one, even when it refuses or finds nothing to do.
        view.updates.clear();
        doc->HoldReceipt();
        EXPECT_FALSE(view.updates.empty());
        switch (state) {
        case State::HeldWithLines:
            ASSERT_EQ(presenter.boxes.size(), 1u);
            EXPECT_EQ(presenter.boxes[0].text, u"Tekući račun nije završen.");
            EXPECT_EQ(presenter.boxes[0].type & 0xF0, MB_ICONWARNING);
            EXPECT_TRUE(doc->Held());
            EXPECT_TRUE(SameLines(doc->Lines(), linesBefore));
            EXPECT_EQ(ByValue(doc->Header().total), totalBefore);
            break;
        case State::HeldEmpty:
            EXPECT_FALSE(doc->Held());
            ASSERT_EQ(doc->Lines().size(), 1u);
            EXPECT_EQ(ByValue(doc->Lines()[0].goods), 107);
            // Two of goods 107 at 90.05 make 180.10, so the total comes back together with the
            // lines.
            EXPECT_EQ(ByValue(doc->Header().total), 180.10);
            break;
        case State::NoneHeldWithLines:
            EXPECT_TRUE(doc->Held());
            EXPECT_TRUE(doc->IsEmpty());
            EXPECT_EQ(ByValue(doc->Header().total), 0);
            break;
        case State::NoneHeldEmpty:
            EXPECT_FALSE(doc->Held());
            EXPECT_TRUE(doc->IsEmpty());
            break;
        }
        EXPECT_TRUE(presenter.boxes.size() == (state == State::HeldWithLines ? 1u : 0u));
    }
}

// The held receipt is kept apart from the file, so two stored receipts in between must not disturb
// it or give it a record number.
TEST_F(ReceiptsTest, AHeldReceiptSurvivesReceiptsWrittenInBetween) {
    Enter(107, 2);
    Enter(101, 1);
    const auto held = doc->Lines();
    doc->HoldReceipt();
    for (int i = 0; i < 2; ++i) {
        Enter(102, i + 1);
        Store(true);
        doc->NewReceipt(false);
    }
    doc->HoldReceipt();
    EXPECT_FALSE(doc->Held());
    EXPECT_TRUE(SameLines(doc->Lines(), held));
    // 2 * 90.05 + 1 * 1.50 = 181.60.
    EXPECT_EQ(ByValue(doc->Header().total), 181.60);
    EXPECT_EQ(doc->RecordOnScreen(), 0) << "a new receipt, appended when paid";
    EXPECT_EQ(Store(true), 3);
}

// Holding a receipt that is already in the file beyond the counter must also remove it there.
// Otherwise it would exist twice, and the next NewReceipt would offer the copy in the file.
TEST_F(ReceiptsTest, HoldingTheUnsignedReceiptTakesItOutOfTheFileOnce) {
    Enter(101, 1);
    Store(true);
    doc->NewReceipt(false);
    Enter(102, 1);
    Enter(103, 2);
    Store(false);  // a fiscalisation that failed: on screen, beyond the counter
    const auto lines = doc->Lines();
    ASSERT_EQ(StoredCount(), 2);

    doc->HoldReceipt();
    EXPECT_TRUE(doc->Held());
    EXPECT_TRUE(doc->IsEmpty()) << "not loaded again while it is held";
    EXPECT_EQ(StoredCount(), 1);
    // Receipt 2 had two lines, so of three only the line of receipt 1 is left.
    EXPECT_EQ(StoredLineCount(), 1);

    doc->NewReceipt(false);
    EXPECT_TRUE(doc->IsEmpty()) << "not offered again";
    doc->HoldReceipt();
    EXPECT_TRUE(SameLines(doc->Lines(), lines));
    EXPECT_EQ(doc->RecordOnScreen(), 0) << "appended when paid";
    // The freed number 2 is used again, and the file is back to 1 + 2 = 3 lines.
    EXPECT_EQ(Store(true), 2);
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(StoredLineCount(), 3);
}

TEST_F(ReceiptsTest, ARefusedHoldOfTheUnsignedReceiptHoldsNothing) {
    Enter(102, 1);
    Store(false);
    // Taking the unsigned receipt out of the file needs the same consent as deleting it. On
    // refusal the hold stops before anything moves, so the receipt stays on screen and in the
    // file.
    doc->mayGo = false;
    doc->HoldReceipt();
    EXPECT_FALSE(doc->Held());
    EXPECT_EQ(doc->Lines().size(), 1u);
    EXPECT_EQ(StoredCount(), 1);
}

TEST_F(ReceiptsTest, ALineDiscountChangesPriceAndTotalByQuantityTimesTheDifference) {
    Enter(102, 2);
    Enter(101, 1);
    // Line numbers start at 1 here, while Lines() is indexed from 0.
    doc->SelectLineForEdit(1);
    discountAnswers.push_back(8.25);
    doc->ApplyLineDiscount();
    // Ends the edit. The count stays at two below, so the edited line goes back to its place and
    // is not added as a third.
    doc->AddLine(true);
    ASSERT_EQ(discountAsked.size(), 1u);
    EXPECT_EQ(discountAsked[0].mode, doc::DiscountRequest::Line);
    EXPECT_EQ(discountAsked[0].oldValue, 10.00);
    EXPECT_EQ(discountAsked[0].newValue, 10.00);
    ASSERT_EQ(doc->Lines().size(), 2u);
    EXPECT_EQ(ByValue(doc->Lines()[0].price), 8.25);
    EXPECT_EQ(ByValue(doc->Lines()[0].quantity), 2);
    // The total was 2 * 10.00 + 1.50 = 21.50. The discount changes it by 2 * (8.25 - 10.00) =
    // -3.50, which gives 18.00.
    EXPECT_EQ(ByValue(doc->Header().total), 18.00);
}

TEST_F(ReceiptsTest, ALineDiscountCancelledOrUnchangedKeepsTheLine) {
    // The empty value stands for a cancelled dialog, 10.00 for one confirmed with the price as it
    // was. Both must leave the line identical to the byte.
    for (std::optional<double> answer : {std::optional<double>(), std::optional<double>(10.00)}) {
        doc->NewReceipt(false);
        Enter(102, 2);
        Enter(101, 1);
        const auto before = doc->Lines();
        doc->SelectLineForEdit(1);
        discountAnswers.push_back(answer);
        doc->ApplyLineDiscount();
        doc->AddLine(true);
        EXPECT_TRUE(SameLines(doc->Lines(), before)) << answer.has_value();
        EXPECT_EQ(ByValue(doc->Header().total), 21.50) << answer.has_value();
    }
}

// The percentage is taken from the list price, not from the price on the line. Goods 102 typed at
// 9.00 stay at 9.00 after 10 percent off 10.00; working from the typed price would give 8.10.
TEST_F(ReceiptsTest, AReceiptDiscountPricesEveryLineFromItsListPrice) {
    Enter(102, 1, false, 9.00);  // typed below the list price
    Enter(107, 1.5);
    Enter(101, 3);
    discountAnswers.push_back(10);
    doc->ApplyReceiptDiscount();
    ASSERT_EQ(discountAsked.size(), 1u);
    EXPECT_EQ(discountAsked[0].mode, doc::DiscountRequest::Receipt);
    // The old value is the receipt at list prices and the new value is the receipt as typed,
    // 149.58 against 148.58. The middle term is 1.5 * 90.05 = 135.075, rounded to 135.08.
    EXPECT_EQ(discountAsked[0].oldValue, 10.00 + 135.08 + 4.50);
    EXPECT_EQ(discountAsked[0].newValue, 9.00 + 135.08 + 4.50);
    const double list[] = {10.00, 90.05, 1.50};
    int64_t cents = 0;
    for (int i = 0; i < 3; ++i) {
        const TROBROP& line = doc->Lines()[i];
        EXPECT_EQ(ByValue(line.price), MLib::RoundTo(list[i] - list[i] * 10 / 100, 2)) << i;
        // Each line is rounded to whole cents before adding, such as 3 * 1.35 = 405 cents.
        // Rounding the sum just once could differ from the printed lines by a cent.
        cents += MLib::LineAmountCents(line.quantity, line.price);
    }
    EXPECT_EQ(TotalCents(), cents);
    EXPECT_EQ(ByValue(doc->Header().total), cents / 100.0);
}

TEST_F(ReceiptsTest, ACancelledReceiptDiscountPutsThePricesAndTheTotalBack) {
    Enter(102, 1, false, 9.00);
    Enter(101, 3);
    // Taken with goods 102 at the typed 9.00, so a cancel that fell back to the list price of
    // 10.00 would be caught.
    const auto before = doc->Lines();
    const double total = doc->Header().total;
    discountAnswers.push_back(std::nullopt);
    doc->ApplyReceiptDiscount();
    EXPECT_EQ(discountAsked.size(), 1u);
    EXPECT_TRUE(SameLines(doc->Lines(), before));
    EXPECT_EQ(ByValue(doc->Header().total), total);
    // The total in cents is checked against the lines as well, since the next change of a line
    // builds on it.
    EXPECT_EQ(TotalCents(), SumOfLines());
}

TEST_F(ReceiptsTest, WithoutAllowDiscountNoDiscountDialogOpens) {
    conf.rec.allowDiscount = 0;
    // A line is present and selected, so the setting alone can be what keeps both dialogs closed.
    Enter(102, 1);
    doc->SelectLineForEdit(1);
    doc->ApplyLineDiscount();
    doc->ApplyReceiptDiscount();
    EXPECT_TRUE(discountAsked.empty());
}

TEST_F(ReceiptsTest, MenuPredicates) {
    // The rows follow four rules. A refund needs transaction 0, a kind other than copy, and a
    // receipt that is empty or finished. A copy needs the same empty or finished state, no
    // training and a kind other than proforma or copy. Proforma needs no training, transaction 0,
    // and either kind 1 or an unfinished receipt of kind 0. The last column needs a kind other
    // than 2 and transaction 0.
    struct Case {
        int16_t kind, transaction;
        bool finished, lines, training;
        bool refund, copy, proforma, notCopyOrRefund;
    } cases[] = {
        // kind tr fin  lines  train   refund copy   proforma notCopyOrRefund
        {0, 0, false, false, false, true, true, true, true},      // empty: copy allowed
        {0, 0, false, false, true, true, false, false, true},     // empty in training: no copy
        {0, 0, false, true, false, false, false, true, true},     // being entered
        {0, 0, true, true, false, true, true, false, true},       // a finished sale
        {4, 0, true, true, false, true, true, false, true},       // a finished advance
        {1, 0, true, true, false, true, false, true, true},       // a finished proforma: only back to normal
        {1, 0, false, true, false, false, false, true, true},     // a proforma being entered
        {0, 1, false, true, false, false, false, false, false},   // a refund: neither proforma nor refund
        {0, 1, true, true, false, false, true, false, false},     // a finished refund may be copied
        {2, 0, true, true, false, false, false, false, false},    // a copy
        {0, 0, true, true, true, true, false, false, true},        // training
    };
    for (const auto& c : cases) {
        doc->NewReceipt(false);
        if (c.lines)
            Enter(102, 1);
        // The state is written straight into the header after NewReceipt, which sets the kind
        // itself and would undo it.
        doc->Header().kind = c.kind;
        doc->Header().transaction = c.transaction;
        doc->SetFinished(c.finished);
        conf.training = c.training;
        const std::string row = std::to_string(c.kind) + "/" + std::to_string(c.transaction) + " fin " +
                                std::to_string(c.finished) + " lines " + std::to_string(c.lines) + " training " +
                                std::to_string(c.training);
        EXPECT_EQ(doc->IsEmpty(), !c.lines) << row;
        EXPECT_EQ(doc->CanRefund(), c.refund) << row;
        EXPECT_EQ(doc->CanCopy(), c.copy) << row;
        EXPECT_EQ(doc->CanProforma(), c.proforma) << row;
        EXPECT_EQ(doc->IsNotCopyOrRefund(), c.notCopyOrRefund) << row;
        // Put back before the next pass, because NewReceipt in training mode would start a
        // training receipt.
        conf.training = 0;
    }
}

TEST_F(ReceiptsTest, AnUpdateReachesEveryViewButTheSenderInOrder) {
    // The three views share one counter, so the order numbers they record can be compared with
    // each other.
    int clock = 0;
    RecordingView a(&clock), b(&clock), c(&clock);
    // The fixture's own view was added first and would otherwise be the one GetFirstView returns.
    doc->RemoveView(&view);
    doc->AddView(&a);
    doc->AddView(&b);
    doc->AddView(&c);
    EXPECT_EQ(doc->GetFirstView(), &a);
    doc->UpdateAllViews(&b, 7);
    ASSERT_EQ(a.updates.size(), 1u);
    ASSERT_EQ(c.updates.size(), 1u);
    EXPECT_TRUE(b.updates.empty());
    EXPECT_LT(a.updates[0].order, c.updates[0].order);
    EXPECT_EQ(a.updates[0].hint, 7);
    EXPECT_EQ(c.updates[0].sender, &b);

    Enter(102, 1);
    Enter(101, 1);
    // Entering lines may send updates too, so the lists are emptied to count those of SelectLine
    // alone.
    a.updates.clear();
    c.updates.clear();
    doc->SelectLine(2, &a);
    EXPECT_TRUE(a.updates.empty());
    ASSERT_EQ(c.updates.size(), 1u);
    // The hint carries the number of the selected line.
    EXPECT_EQ(c.updates[0].hint, 2);
    doc->SelectLine(2, &a);
    EXPECT_EQ(c.updates.size(), 1u) << "the current line again sends nothing";
}

// The texts are plain char strings with a decimal comma. Quantities have three decimals and
// amounts two, both padded on the left to 12 characters, and the row number is padded to 5.
TEST_F(ReceiptsTest, RowTextsAreNarrowAndChangeNothing) {
    Enter(102, 2);
    Enter(101, 1);
    const RowTexts& row = doc->GetRowTexts(1);
    EXPECT_STREQ(row.number, "    1");
    EXPECT_STREQ(row.code, "102");
    EXPECT_STREQ(row.name, "Mleko");
    EXPECT_STREQ(row.unit, "l");
    EXPECT_STREQ(row.quantity, "       2,000");
    EXPECT_STREQ(row.price, "       10,00");
    EXPECT_STREQ(row.amount, "       20,00");

    doc->SelectLineForEdit(1);  // being edited in the entry form
    // Copies taken before another row is asked for. The comparisons below then show whether
    // formatting row 2 disturbed the line in the entry form or the one saved for undoing the edit.
    const TROBROP line = doc->CurrentLine();
    const TROBROP saved = doc->LineBeforeEdit();
    EXPECT_STREQ(doc->GetRowTexts(2).code, "8600000000011");
    EXPECT_EQ(doc->CurrentLineNo(), 1);
    EXPECT_EQ(std::memcmp(&doc->CurrentLine(), &line, sizeof line), 0);
    EXPECT_EQ(std::memcmp(&doc->LineBeforeEdit(), &saved, sizeof saved), 0);
    EXPECT_EQ(doc->CurrentGoods().GetAccountingNo(), 102);
    // 5 * 10.00 + 1.50 = 51.50. Had asking for row 2 changed the current goods or line, the
    // correction would start from the wrong price or quantity.
    doc->EnterQuantity(5);
    EXPECT_EQ(ByValue(doc->Header().total), 51.50) << "corrected by line 1, not by the row asked for";
}

TEST_F(ReceiptsTest, AStoredRefundLoadsWithPositiveAmountsAndItsPayments) {
    Enter(102, 2);
    Enter(101, 1);
    doc->Header().transaction = CTrobDoc::kRefund;
    doc->Header().cardCustomer = 7;
    doc->Header().payments[1] = 30.00;
    doc->Header().issueTime = 1700000000;
    const int n = WriteOnScreen(true, true);  // stored negative
    // Record 0 comes first, so that the values checked below are read from the file and are not
    // left over from the receipt just written.
    doc->LoadReceipt(0);
    doc->LoadReceipt(n);
    EXPECT_EQ(ByValue(doc->Header().total), 21.50);
    EXPECT_EQ(ByValue(doc->Lines()[0].quantity), 2);
    EXPECT_EQ(ByValue(doc->Header().payments[1]), 30.00);
    // The card customer was 7 when the receipt was written, but loading does not bring it back.
    EXPECT_EQ(ByValue(doc->Header().cardCustomer), 0);
    EXPECT_EQ(doc->Paid(), 30.00);
    // 30.00 paid less 21.50 due. With the stored negative signs left in, this difference would be
    // wrong.
    EXPECT_EQ(doc->Change(), 8.50);
    EXPECT_EQ(doc->CurrentLineNo(), 0);
}

TEST_F(ReceiptsTest, AReceiptFileHeldByThePeerFailsTheConstruction) {
    // The fixture's document has the receipt file open itself and must let go of it before the
    // peer can take it.
    doc.reset();
    testing_support::Peer peer;
    ASSERT_EQ(peer.open(dir.file("TrRac01.dat"), false), "ok");
    testing_support::ScopedSleeper fast;
    // Refusing the retry makes the open give up, so the failure leaves the constructor as an
    // exception instead of asking again.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    sys::ScopedErrorReporter quiet([](const std::u16string&) {});
    EXPECT_THROW(TestDoc(conf, *client, table, docHost), MLib::MFileException);
}

TEST_F(ReceiptsTest, TheSoftwareIdIsTheSettingAndTheFileVersion) {
    MLib::ScopedVersionSource version([](std::u16string_view key) -> std::u16string {
        return key == u"FileVersion" ? u"2, 0, 3, 6" : u"";
    });
    // A version read by an earlier test may still be cached and would hide the source set above.
    MLib::CVerInfo::ResetCache();
    testing_support::TempDir settingsDir;
    testing_support::ScopedSettingsFolder settingsFolder(settingsDir.path());
    const std::string number = std::to_string(REGISTER_SOFTWARE_ID);
    // Without the setting the built-in number is used. The four version parts become the first, a
    // point and the rest joined: 2, 0, 3, 6 gives 2.036.
    EXPECT_EQ(doc::SoftwareId(), std::u16string(number.begin(), number.end()) + u"/2.036");
    MLib::CMyReg reg;
    // Once stored, the setting takes the place of the built-in number, while the version part
    // stays the same.
    ASSERT_TRUE(reg.WriteInt(u"Settings", u"SoftwareId", 77));
    Reopen();
    EXPECT_EQ(doc->SoftwareId(), u"77/2.036");
    // Drops the version of this test, so that later tests do not read it from the cache.
    MLib::CVerInfo::ResetCache();
}

}  // namespace
}  // namespace doc_test
