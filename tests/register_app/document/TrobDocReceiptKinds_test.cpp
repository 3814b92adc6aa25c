/*
 * Checks what happens on screen when a posted receipt is looked up, refunded or switched between
 * kinds. The fixture puts two lambdas into the document host: one records each search filter in
 * asked and returns answer, the other reports databaseUp. A test therefore sets answer or
 * databaseUp before it calls the document, then reads the filter from asked and the outcome from
 * the header on screen. Tests that write to the receipt file also compare the stored record before
 * and after.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/msgbox.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

using doc_test::DocTest;

// Times in the tests are taken relative to this one: StoredSale is issued 30 before it, and the
// appended receipt 60 after it.
constexpr int64_t kSigned = 1773566430;

class ReceiptKindsTest : public DocTest {
protected:
    // The lambdas read answer and databaseUp when they are called, so a test may change either one
    // after construction.
    ReceiptKindsTest() {
        docHost.postedSearch = [this](const CRacFilter& f) {
            asked.push_back(f);
            return answer;
        };
        docHost.database = [this] { return databaseUp; };
    }
    // A stored Normal sale of the accounting copy, as the search hands it on.
    doc::PickedReceipt StoredSale(int16_t transaction = 0) {
        doc::PickedReceipt p;
        TROBHDR& h = p.header;
        h.posting = 41;
        h.registerNo = 2;
        h.issueTime = kSigned - 30;
        h.processorTime = kSigned;
        h.SetInvoiceNo(u"AAAA-BBBB-17");
        h.SetBuyerOptional(u"30:ugovor");
        h.transaction = transaction;
        // A refund is stored with negative total, payment and quantity but a positive price: -2 *
        // 10 gives -20, in step with the header.
        const double sign = transaction == CTrobDoc::kRefund ? -1 : 1;
        h.total = sign * 20;
        h.payments[1] = sign * 20;
        h.sourceRecord = 17;
        h.lineCount = 1;
        TROBROP line{};
        line.quantity = sign * 2;
        line.price = 10;
        p.lines.push_back(line);
        // This number, not sourceRecord, is the one expected in takenFrom once the receipt is
        // shown.
        p.previousYearRecord = 5;
        return p;
    }

    std::vector<CRacFilter> asked;
    std::optional<doc::PickedReceipt> answer;
    bool databaseUp = true;
    testing_support::ScriptedPresenter presenter;
};

TEST_F(ReceiptKindsTest, PostedReceiptsOfferTheKindsOfTheModeAndShowTheChoiceFinished) {
    // The filter has one bit for each kind, so kinds 0, 1 and 4 together make 1 + 2 + 16 = 19, and
    // kind 3 alone makes 8.
    struct Case { const char* what; bool training; int16_t kind; uint32_t kinds; } cases[] = {
        {"sales", false, 0, 1u << 0 | 1u << 1 | 1u << 4},
        {"a proforma on screen", false, CTrobDoc::kKindProforma, 1u << 1},
        {"training", true, 0, 1u << 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->NewReceipt(false);
        // Set after NewReceipt, and the kind is then written as 0, so the training row shows that
        // the mode alone narrows the filter.
        conf.training = c.training;
        doc->Header().kind = c.kind;
        asked.clear();
        answer = StoredSale(CTrobDoc::kRefund);
        doc->ShowPostedReceipts();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Kinds(), c.kinds);
        // Sales are bit 0 and refunds bit 1, so 3 asks for both.
        EXPECT_EQ(asked[0].Transactions(), 3u);
        EXPECT_TRUE(doc->Finished());
        EXPECT_EQ(doc->Header().GetInvoiceNo(), u"AAAA-BBBB-17");
        EXPECT_EQ(ByValue(doc->Header().total), 20) << "a stored refund shows positive";
        EXPECT_EQ(ByValue(doc->Lines().at(0).quantity), 2);
        EXPECT_EQ(ByValue(doc->Header().posting), 0);
        EXPECT_EQ(ByValue(doc->Header().sourceRecord), 0);
        EXPECT_EQ(ByValue(doc->Header().takenFrom), 5);
        EXPECT_EQ(doc->RecordOnScreen(), 0);
        EXPECT_EQ(ByValue(doc->Header().issueTime), 0);
        EXPECT_EQ(cursor, 0) << "shown for the search, hidden after";
    }
    conf.training = 0;
}

TEST_F(ReceiptKindsTest, NothingChosenChangesNothing) {
    // One line is enough to make the receipt non-empty, so the call below must return before it
    // reaches the search.
    Enter(102, 1);
    doc->ShowPostedReceipts();  // only on an empty receipt
    EXPECT_TRUE(asked.empty());
    doc->NewReceipt(false);
    answer.reset();
    // The receipt is empty now, so the search does run. It returns no receipt, and the transaction
    // must stay 0.
    doc->MakeRefund();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(ByValue(doc->Header().transaction), 0);
    EXPECT_TRUE(doc->IsEmpty());
}

TEST_F(ReceiptKindsTest, ARefundOfAStoredSaleKeepsItsReferentButNotItsRecord) {
    answer = StoredSale();
    doc->MakeRefund();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Transactions(), 1u) << "sales only";
    // The invoice number and processor time stay because they point to the refunded sale. The
    // buyer's optional field and the payments belong to that sale alone and are cleared.
    const TROBHDR& h = doc->Header();
    EXPECT_EQ(ByValue(h.transaction), CTrobDoc::kRefund);
    EXPECT_EQ(h.GetInvoiceNo(), u"AAAA-BBBB-17");
    EXPECT_EQ(ByValue(h.processorTime), kSigned);
    EXPECT_EQ(h.GetBuyerOptional(), u"");
    EXPECT_EQ(h.SumPayments(true), 0);
    EXPECT_FALSE(doc->Finished());
    EXPECT_EQ(doc->RecordOnScreen(), 0);
}

TEST_F(ReceiptKindsTest, ARefundOrProformaOfTheFinishedReceiptDoesNotOverwriteIt) {
    for (bool proforma : {false, true}) {
        SCOPED_TRACE(proforma ? "proforma back to a receipt" : "refund");
        doc->NewReceipt(false);
        Enter(102, 2);
        doc->Header().kind = proforma ? CTrobDoc::kKindProforma : 0;
        doc->Header().issueTime = kSigned;
        doc->Header().payments[1] = 20;
        // The record number comes from the write itself, because the second pass finds the records
        // of the first still in the file.
        const int n = WriteOnScreen(false);
        doc->LoadReceipt(n);
        doc->SetFinished(true);
        const TROBHDR before = Stored(n);
        if (proforma)
            doc->ToggleProforma();
        else
            doc->MakeRefund();
        EXPECT_FALSE(doc->Finished());
        EXPECT_EQ(ByValue(doc->Header().kind), 0);
        EXPECT_EQ(ByValue(doc->Header().issueTime), 0);
        // A record number left here would make the next write replace record n. Zero is what makes
        // it append as n + 1.
        ASSERT_EQ(doc->RecordOnScreen(), 0);
        doc->Header().issueTime = kSigned + 60;
        EXPECT_EQ(WriteOnScreen(false), n + 1) << "appended";
        const TROBHDR stored = Stored(n);
        // The whole header is compared byte by byte, so a change in a field not named here fails
        // too.
        EXPECT_EQ(std::memcmp(&stored, &before, sizeof stored), 0) << "the original is untouched";
        EXPECT_TRUE(asked.empty()) << "no search for the receipt on screen";
    }
}

TEST_F(ReceiptKindsTest, LocalModeShowsTheNoticeAndOpensNoSearch) {
    databaseUp = false;
    // One answer for each of the two calls below, as both show the notice.
    presenter.answerBox(IDOK);
    presenter.answerBox(IDOK);
    doc->ShowPostedReceipts();
    doc->MakeRefund();
    EXPECT_TRUE(asked.empty());
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[0].text, doc::kDatabaseUnavailable);
    // The mask keeps the icon bits of the box type and drops the button bits.
    EXPECT_EQ(presenter.boxes[0].type & 0xF0, MB_ICONINFORMATION);
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_EQ(ByValue(doc->Header().transaction), 0);
    // The finished receipt on screen needs no search.
    Enter(102, 1);
    doc->SetFinished(1);
    doc->MakeRefund();
    EXPECT_EQ(ByValue(doc->Header().transaction), CTrobDoc::kRefund);
    EXPECT_EQ(presenter.boxes.size(), 2u);
}

TEST_F(ReceiptKindsTest, ProformaTogglesAndTrainingMarksOrStartsAnew) {
    // Only kinds 0 and proforma switch. A finished proforma also becomes unfinished, while an
    // advance and a copy keep both kind and finished state.
    struct Case { int16_t kind; bool finished; int16_t after; bool finishedAfter; } cases[] = {
        {0, false, CTrobDoc::kKindProforma, false},
        {CTrobDoc::kKindProforma, false, 0, false},
        {CTrobDoc::kKindProforma, true, 0, false},
        {CTrobDoc::kKindAdvance, false, CTrobDoc::kKindAdvance, false},
        {CTrobDoc::kKindCopy, true, CTrobDoc::kKindCopy, true},
    };
    for (const auto& c : cases) {
        doc->Header().kind = c.kind;
        doc->SetFinished(c.finished);
        doc->ToggleProforma();
        EXPECT_EQ(ByValue(doc->Header().kind), c.after) << c.kind;
        EXPECT_EQ(bool(doc->Finished()), c.finishedAfter) << c.kind;
    }
    doc->NewReceipt(false);
    // An empty receipt is marked as training where it stands. One that has a line when the mode is
    // turned off is dropped for a new, normal receipt.
    doc->SetTraining(true);
    EXPECT_EQ(conf.training, 1);
    EXPECT_EQ(ByValue(doc->Header().kind), CTrobDoc::kKindTraining);
    Enter(102, 1);
    doc->SetTraining(false);
    EXPECT_EQ(conf.training, 0);
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_EQ(ByValue(doc->Header().kind), 0);
}

}  // namespace
