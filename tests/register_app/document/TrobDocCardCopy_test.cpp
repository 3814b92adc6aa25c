// Card deposits, copies and the re-send of the last receipt: what the
// simulated processor is asked, the receipt files' bytes, the printouts and
// the receipt on screen.
#include <cstring>
#include <filesystem>
#include <optional>

#include "foundation/mlib/NumberText.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "register_app/document/PaymentLogic.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"

#include <cpprest/json.h>  // after gtest: cpprest defines U
#include "fiscal_client/rest/Conversions.h"

namespace doc_test {
namespace {

using processor_sim::Endpoint;

// The clock member below stands still at this value, so a stored deposit's issue time can be
// compared exactly.
constexpr int64_t kNow = 1765000000;
constexpr int64_t kSigned = 1773566430;
constexpr int32_t kCard = 7;
// Exactly 40 columns, the width PadLine is given below: 9 characters of label, 26 spaces, 5 of
// amount. HasLine compares whole texts, so one space more or less would not match.
const std::u16string kChangeLine = u"Повраћај:" + std::u16string(26, u' ') + u"12,60";

// Two headers are compared as raw bytes, so a change in any field shows, including the ones a test
// does not name.
std::string HeaderBytes(const TROBHDR& h) { return std::string(reinterpret_cast<const char*>(&h), sizeof h); }

// Keeps the text of each line only; two printouts that differ in other line attributes still
// compare equal.
std::vector<std::u16string> Texts(const std::vector<PrintLine>& printout) {
    std::vector<std::u16string> out;
    for (const auto& l : printout)
        out.push_back(l.text);
    return out;
}

// Matches the label alone, whatever the amount, because it is used to show that no change line was
// printed at all.
bool HasChangeLine(const std::vector<PrintLine>& printout) {
    for (const auto& l : printout)
        if (l.text.starts_with(u"Повраћај:"))
            return true;
    return false;
}

bool HasLine(const std::vector<PrintLine>& printout, const std::u16string& text) {
    for (const auto& l : printout)
        if (l.text == text)
            return true;
    return false;
}

// Each dialog of the host is scripted through a member: a test sets cashTyped, cardAnswer, picked
// or databaseUp, calls the document, then reads what was asked in cardAsked and searched. The
// lambdas read these members when they are called, so a test can change an answer between two
// calls.
class CardCopyTest : public DocTest {
protected:
    CardCopyTest() {
        doc->RemoveView(&view);
        // These two slots are where deposits are expected: an answer of {kCard, 500, 0} ends in
        // payments[3], one of {kCard, 0, 100} in payments[1].
        conf.rec.paymentType[1] = 1;  // cash
        conf.rec.paymentType[3] = 3;  // cheque
        conf.rec.consumerCards = 1;
        conf.rec.printCardSlip = 1;
        conf.rec.cardPaymentSlot = 2;
        docHost.cashier = doc::Cashier{3, u"Петар"};
        docHost.poll = [this] { ++polls; };
        // Plays the cashier typing cashTyped into slot 1. The cash is read before SetSlot, since
        // Taken is handed the amount from before the typing. The dialog's answer is PayEnabled, so
        // the script confirms only what the payment logic allows.
        docHost.payment = [this](doc::PaymentLogic& p) {
            p.Init();
            const double cash = p.Cash();
            p.SetSlot(1, cashTyped);
            p.Taken(cash);
            p.CommitBuyer();
            return p.PayEnabled();
        };
        // The card dialog: it finds the customer it hands back, as the real one does.
        docHost.cardDeposit = [this](CTrobKup& customers, int32_t shown) {
            cardAsked.push_back(shown);
            // Looks the customer up only when another one is current. The result of the search is
            // ignored, so an answer naming a customer who is not filed still reaches the document,
            // which has to refuse it itself.
            if (cardAnswer && cardAnswer->customer && customers.Rec().GetAccountingNo() != cardAnswer->customer)
                customers.FindByAccountingNo(cardAnswer->customer);
            return cardAnswer;
        };
        docHost.postedSearch = [this](const CRacFilter& f) {
            searched.push_back(f);
            return picked;
        };
        docHost.database = [this] { return databaseUp; };
        FileCardCustomer(kCard);
        // Filing is done through the same customer object; clearing it lets a test start with no
        // customer current.
        doc->Customers().Clear();
    }

    // The receipt files as they are on disk (their journals of in-place
    // changes aside: one emptied keeps its last bytes past its mark).
    std::string Files() const {
        // Each file's name goes in before its bytes, so a file that appears or disappears shows as
        // well as one that changes. The directory gives no fixed order, so the string is fit only
        // for comparing two moments of the same folder.
        std::string bytes;
        for (const char* name : {"TrRac", "TrRop"})
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                if (e.path().filename().string().starts_with(name) && e.path().extension() != ".jnl")
                    bytes += e.path().filename().string() + ":" + testing_support::fileBytes(e.path());
        return bytes;
    }
    // A deposit raises the credit in memory and not in the customer file, so the current record is
    // used as it stands when it is already this card's; a fresh search could bring back the filed
    // 200.
    double Credit() {
        CTrobKup& c = doc->Customers();
        if (c.Rec().GetAccountingNo() != kCard)
            c.FindByAccountingNo(kCard);
        return c.Rec().GetCardCredit();
    }
    static web::json::value Body(const processor_sim::CapturedRequest& r) {
        return web::json::value::parse(r.body);
    }
    // 87.40 paid with 100.00 cash: 12.60 change.
    void PaySaleWithChange() {
        // 8 x 10.00 is 80.00 and 37 x 0.20 is 7.40, which makes the 87.40.
        Enter(102, 8);
        Enter(106, 37);
        cashTyped = 100;
        doc->Pay();
        // A failed ASSERT leaves this helper only, not the test that called it; the test goes on
        // to its own checks.
        ASSERT_TRUE(doc->Finished());
    }
    // A receipt past the counter, as a refused payment leaves it: 1.00 paid
    // with 100.00.
    void StoreUnsigned() {
        // Pay is not called here, so no request goes out and the counter is not raised. The issue
        // time and the payment are therefore set by hand, and the record just written is loaded
        // back onto the screen. The assertion makes sure that the record really lies past the
        // counter.
        doc->NewReceipt(false);
        Enter(104, 1);
        doc->Header().issueTime = kNow;
        doc->Header().payments[1] = 100;
        doc->LoadReceipt(WriteOnScreen(false));
        ASSERT_GT(StoredCount(), Counter());
    }
    // A stored Normal sale as the receipt search hands it on.
    static doc::PickedReceipt StoredSale() {
        doc::PickedReceipt p;
        TROBHDR& h = p.header;
        h.registerNo = 2;
        h.issueTime = kSigned - 30;
        h.processorTime = kSigned;
        // The copy made of this sale must carry this number as its referentDocumentNumber.
        h.SetInvoiceNo(u"AAAA-BBBB-17");
        h.SetBuyerOptional(u"30:ugovor");
        // Total, payment and the single line agree: 2 x 10 is 20.
        h.total = 20;
        h.payments[1] = 20;
        h.lineCount = 1;
        TROBROP line{};
        line.goods = 102;
        line.quantity = 2;
        line.price = 10;
        line.taxLabel = kLabelE;
        p.lines.push_back(line);
        return p;
    }

    testing_support::ScriptedPresenter presenter;
    // Members are constructed before the constructor's body runs, so the fixed clock and the
    // reporter below are already in place when the card customer is filed.
    sys::ScopedClock clock{[] { return kNow; }};
    int polls = 0;
    double cashTyped = 0;
    std::vector<int32_t> cardAsked;
    // No value means the dialog was left with Esc; a value is handed on unchecked, zero and
    // negative amounts included.
    std::optional<doc::CardDeposit> cardAnswer;
    std::vector<CRacFilter> searched;
    std::optional<doc::PickedReceipt> picked;
    bool databaseUp = true;
    std::vector<std::u16string> reports;
    // Collects the error reports, so that a test can demand that the cashier was told about a
    // failure.
    sys::ScopedErrorReporter reporter{[this](const std::u16string& text) { reports.push_back(text); }};
};

// ---- card deposits --------------------------------------------------------

TEST_F(CardCopyTest, ADepositIsStampedCountedCreditedAndItsSlipPrintedTwice) {
    // The expectations are the same in both rounds: training mode must change neither the kind,
    // the counter nor the credit of a deposit.
    for (bool training : {false, true}) {
        SCOPED_TRACE(training ? "in training mode" : "normal mode");
        conf.training = training;
        doc->NewReceipt(false);
        docHost.printouts.clear();
        const double credit = Credit();
        const std::string screen = HeaderBytes(doc->Header());
        cardAnswer = doc::CardDeposit{kCard, 500, 0};
        doc->DepositToCard();

        const int n = StoredCount();
        ASSERT_GE(n, 1);
        // The counter takes in the deposit at once, unlike a receipt that still waits for its
        // signature and lies past it.
        EXPECT_EQ(Counter(), n);
        const TROBHDR d = Stored(n);
        // The money stands in the payments alone: no lines and a total of 0, yet the payments add
        // up to 500.
        EXPECT_EQ(ByValue(d.lineCount), 0);
        EXPECT_EQ(ByValue(d.total), 0);
        EXPECT_EQ(ByValue(d.payments[3]), 500);
        EXPECT_EQ(d.SumPayments(true), 500);
        EXPECT_EQ(ByValue(d.issueTime), kNow);
        EXPECT_EQ(ByValue(d.registerNo), ByValue(conf.rec.registerNo));
        EXPECT_EQ(ByValue(d.cashier), 3);
        EXPECT_EQ(ByValue(d.cardCustomer), kCard);
        EXPECT_EQ(ByValue(d.kind), 0) << "a deposit is a real one";
        EXPECT_EQ(ByValue(d.processorTime), 0);

        EXPECT_EQ(Credit(), credit + 500) << "in memory";
        ASSERT_EQ(docHost.printouts.size(), 2u);
        EXPECT_EQ(Texts(docHost.printouts[0]), Texts(docHost.printouts[1]));
        // Debit 120 against the credit now: the card stands at credit + 500 - 120.
        const auto amount = [](double v) { return sys::fromUtf8(MLib::FormatDecimalPrintf("%.2f", v)); };
        // With a credit of 200 before the deposit, the slip shows 200 + 500 - 120 = 580 on the
        // first line and 1580 on the second.
        EXPECT_TRUE(HasLine(docHost.printouts[0], PadLine(u"Stanje kartice:", amount(credit + 380), 40)));
        EXPECT_TRUE(HasLine(docHost.printouts[0], PadLine(u"Kupovina do:", amount(credit + 1380), 40)));
        EXPECT_TRUE(Sent(Endpoint::CreateInvoice).empty()) << "never signed";
        EXPECT_TRUE(doc->IsEmpty());
        EXPECT_EQ(HeaderBytes(doc->Header()), screen);
    }
    conf.training = 0;
    // A second customer object on the same folder reads the file instead of the record in memory,
    // so it shows 200 although two deposits of 500 were made.
    CTrobKup again(dir.folder());
    ASSERT_TRUE(again.FindByAccountingNo(kCard));
    EXPECT_EQ(again.Rec().GetCardCredit(), 200) << "never written back";
}

TEST_F(CardCopyTest, ADepositNotConfirmedWritesNothingAndForgetsTheCard) {
    // In the last case the two amounts add up to 200, so a check of their sum would let it
    // through; each amount has to be checked by itself.
    struct Case { const char* what; std::optional<doc::CardDeposit> answer; } cases[] = {
        {"Esc", std::nullopt},
        {"0 and 0", doc::CardDeposit{kCard, 0, 0}},
        {"no customer", doc::CardDeposit{0, 100, 0}},
        {"a customer no longer filed", doc::CardDeposit{99, 100, 0}},
        {"a negative amount", doc::CardDeposit{kCard, 300, -100}},
    };
    // A paid sale comes first, so the files are not empty when they are compared and the one
    // printout expected below is the sale's.
    PaySaleWithChange();
    doc->NewReceipt(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Enter(102, 1);
        // Set anew in each round, because an attempt that is not confirmed resets it to 0.
        doc->Header().cardCustomer = kCard;
        const std::string files = Files();
        cardAsked.clear();
        cardAnswer = c.answer;
        doc->DepositToCard();
        ASSERT_EQ(cardAsked.size(), 1u);
        EXPECT_EQ(cardAsked[0], kCard) << "the dialog shows the receipt's card first";
        EXPECT_EQ(Files(), files);
        EXPECT_EQ(ByValue(doc->Header().cardCustomer), 0);
        EXPECT_EQ(Credit(), 200);
        EXPECT_EQ(docHost.printouts.size(), 1u) << "only the sale";
    }
}

TEST_F(CardCopyTest, TheReceiptOnScreenAndTheHeldOneComeBack) {
    Enter(104, 3);
    doc->HoldReceipt();
    ASSERT_TRUE(doc->Held());
    PaySaleWithChange();  // finished, on screen as record 1
    doc->SelectLineForEdit(2);
    const std::string header = HeaderBytes(doc->Header());
    const auto lines = doc->Lines();
    const double paid = doc->Paid(), change = doc->Change();

    cardAnswer = doc::CardDeposit{kCard, 0, 100};
    doc->DepositToCard();
    ASSERT_EQ(StoredCount(), 2);
    EXPECT_EQ(ByValue(Stored(2).payments[1]), 100) << "cash in slot 1";
    EXPECT_EQ(HeaderBytes(doc->Header()), header);
    // Checked before memcmp, which would otherwise read past the end if fewer lines came back.
    ASSERT_EQ(doc->Lines().size(), lines.size());
    EXPECT_EQ(std::memcmp(doc->Lines().data(), lines.data(), lines.size() * sizeof(TROBROP)), 0);
    EXPECT_EQ(doc->CurrentLineNo(), 2);
    // The deposit became record 2, yet the screen must still point at the sale, record 1.
    EXPECT_EQ(doc->RecordOnScreen(), 1);
    EXPECT_TRUE(doc->Finished());
    EXPECT_EQ(doc->Paid(), paid);
    EXPECT_EQ(doc->Change(), change);

    // The held receipt is fetched last, by the same call that put it away. Its single line of 3
    // shows that the deposit did not use up or overwrite the held place.
    doc->NewReceipt(false);
    doc->HoldReceipt();  // Y on an empty receipt
    EXPECT_FALSE(doc->Held());
    ASSERT_EQ(doc->Lines().size(), 1u);
    EXPECT_EQ(ByValue(doc->Lines()[0].quantity), 3);
}

TEST_F(CardCopyTest, AnUnsignedLastReceiptIsSettledBeforeADeposit) {
    StoreUnsigned();
    const std::string files = Files();
    presenter.answerBox(IDOK);
    // A valid answer is ready, so nothing but the unsigned receipt can be what stops the deposit.
    cardAnswer = doc::CardDeposit{kCard, 100, 0};
    doc->DepositToCard();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, u"Tekući račun nije završen.");
    // The mask keeps the icon bits of the message box type and drops the button bits.
    EXPECT_EQ(presenter.boxes[0].type & 0xF0, MB_ICONEXCLAMATION);
    EXPECT_TRUE(cardAsked.empty()) << "no dialog";
    EXPECT_EQ(Files(), files);
    EXPECT_TRUE(docHost.printouts.empty());
}

// Each write, flush, reservation and lock of the deposit fails in turn. The
// cashier is told, the screen and the held receipt stay, and the files hold
// the deposit whole, counter, credit and slip included, or nothing of it.
TEST_F(CardCopyTest, AFailedWriteStoresNothingOrTheWholeDeposit) {
    // A prompt to try again is answered with No, so a failed call is not simply repeated, and the
    // sleeper below does nothing, so waits between attempts cost no time.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    PaySaleWithChange();
    doc->NewReceipt(false);
    Enter(104, 2);
    doc->HoldReceipt();
    Enter(102, 1);
    const std::string header = HeaderBytes(doc->Header());
    cardAnswer = doc::CardDeposit{kCard, 0, 100};
    for (const sys::FileCall call : {sys::FileCall::Write, sys::FileCall::Sync, sys::FileCall::Reserve,
                                     sys::FileCall::Truncate, sys::FileCall::SetLock}) {
        // There is no upper bound: nth grows until the deposit makes fewer calls of this kind than
        // nth. That last round runs without a fault and must store the deposit. Files, count and
        // credit are read anew each time, because a round that succeeds adds a record.
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "call " << int(call) << " failing the " << nth << ". time");
            const std::string files = Files();
            const int count = StoredCount();
            const double credit = Credit();
            reports.clear();
            docHost.printouts.clear();
            bool fired = false;
            {
                // The fault lives only inside this block, so the checks that follow read the files
                // normally. Whether it fired has to be asked before the block ends.
                testing_support::ScopedFileFaults faults(call, nth, EIO);
                doc->DepositToCard();
                fired = faults.io().calls(call) >= nth;
            }
            EXPECT_EQ(HeaderBytes(doc->Header()), header);
            EXPECT_EQ(doc->Lines().size(), 1u);
            EXPECT_TRUE(doc->Held());
            const int n = StoredCount();
            // Nothing stored is acceptable only if the fault really fired and was reported; then
            // files, credit and printouts must all be untouched.
            if (n == count) {
                EXPECT_TRUE(fired);
                EXPECT_FALSE(reports.empty());
                EXPECT_EQ(Files(), files);
                EXPECT_EQ(Credit(), credit);
                EXPECT_TRUE(docHost.printouts.empty());
            } else {
                // A fault may also hit a step the deposit survives. Then everything has to be
                // there: one record more, the counter on it, the credit raised and both slips.
                EXPECT_EQ(n, count + 1);
                EXPECT_EQ(Counter(), n);
                EXPECT_EQ(ByValue(Stored(n).payments[1]), 100);
                EXPECT_EQ(Credit(), credit + 100);
                EXPECT_EQ(docHost.printouts.size(), 2u);
                if (fired && call == sys::FileCall::Sync) {
                    EXPECT_FALSE(reports.empty()) << "written, not known to be on the disk";
                }
            }
            // Stops at the first failed check, since later rounds would start from a state already
            // wrong, or when no call was left to fail.
            if (HasFailure() || !fired)
                break;
        }
        if (HasFailure())
            return;
    }
}

// With its issue time set, a deposit is a record like any other: deleting an
// unsigned receipt after it cannot cut it off.
TEST_F(CardCopyTest, AnUnsignedReceiptDeletedAfterADepositLeavesItInPlace) {
    cardAnswer = doc::CardDeposit{kCard, 500, 0};
    doc->DepositToCard();
    // The deposit is record 1 and the unsigned receipt becomes record 2, so the deletion has to
    // stop exactly between them.
    const TROBHDR deposit = Stored(1);
    StoreUnsigned();
    doc->mayGo = true;
    doc->NewReceipt(false);  // offers it
    doc->NewReceipt(false);  // deletes it
    ASSERT_EQ(StoredCount(), 1);
    EXPECT_EQ(HeaderBytes(Stored(1)), HeaderBytes(deposit));
    EXPECT_EQ(Counter(), 1);
}

// ---- copies -----------------------------------------------------------------

TEST_F(CardCopyTest, ACopyOfThePaidReceiptRefersToItAndIsNotStored) {
    Enter(102, 1);
    // Gives the sale a cost centre in its request, so that its absence from the copy's request
    // means something.
    doc->Header().SetBuyerOptional(u"20:X1");
    cashTyped = 10;
    doc->Pay();
    const TROBHDR sale = Stored(1);
    const std::string files = Files();

    doc->MakeCopy();
    const auto sent = Sent(Endpoint::CreateInvoice);
    // The first request is the sale, the second its copy.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(Body(sent[0]).has_field("buyerCostCenterId"));
    const auto copy = Body(sent[1]);
    EXPECT_EQ(copy.at("invoiceType").as_string(), "Copy");
    EXPECT_EQ(copy.at("transactionType").as_string(), "Sale");
    EXPECT_EQ(copy.at("referentDocumentNumber").as_string(), sys::toUtf8(sale.GetInvoiceNo()));
    EXPECT_TRUE(copy.has_field("referentDocumentDT"));
    EXPECT_FALSE(copy.has_field("buyerCostCenterId"));
    EXPECT_EQ(Files(), files) << "a copy is not stored";
    EXPECT_EQ(docHost.printouts.size(), 2u);
    // The request file now holds the copy's id, the same one that went out in the header, so a
    // re-send would fetch the copy.
    EXPECT_EQ(RequestFileId(), sys::fromUtf8(*sent[1].header("RequestId")));
    EXPECT_EQ(ByValue(doc->Header().kind), CTrobDoc::kKindCopy);
    EXPECT_NE(doc->Header().GetInvoiceNo(), sale.GetInvoiceNo()) << "the screen shows the copy";
    EXPECT_TRUE(doc->Finished());

    doc->MakeCopy();  // not of a copy
    EXPECT_EQ(Sent(Endpoint::CreateInvoice).size(), 2u);
}

TEST_F(CardCopyTest, ACopyOnAnEmptyReceiptOffersOnlyNormalSales) {
    struct Case {
        const char* what;
        bool training, databaseUp;
        std::optional<doc::PickedReceipt> chosen;
        size_t searches, signedCopies, notices;
    } cases[] = {
        {"a sale chosen", false, true, StoredSale(), 1, 1, 0},
        {"nothing chosen", false, true, std::nullopt, 1, 0, 0},
        {"training", true, true, StoredSale(), 0, 0, 0},
        {"local mode", false, false, StoredSale(), 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc->NewReceipt(false);
        conf.training = c.training;
        databaseUp = c.databaseUp;
        picked = c.chosen;
        searched.clear();
        presenter.boxes.clear();
        // An answer is scripted only where a box is expected.
        if (c.notices)
            presenter.answerBox(IDOK);
        // Requests of earlier rounds would otherwise be counted as copies of this one.
        lpfr.ClearRequests();
        const std::string files = Files();
        doc->MakeCopy();
        ASSERT_EQ(searched.size(), c.searches);
        if (c.searches) {
            EXPECT_EQ(searched[0].Kinds(), 1u) << "Normal only";
            EXPECT_EQ(searched[0].Transactions(), 1u) << "sales only";
        }
        const auto sent = Sent(Endpoint::CreateInvoice);
        ASSERT_EQ(sent.size(), c.signedCopies);
        ASSERT_EQ(presenter.boxes.size(), c.notices);
        if (c.notices) {
            EXPECT_EQ(presenter.boxes[0].text, doc::kDatabaseUnavailable);
        }
        EXPECT_EQ(Files(), files);
        if (c.signedCopies) {
            EXPECT_EQ(Body(sent[0]).at("referentDocumentNumber").as_string(), "AAAA-BBBB-17");
            EXPECT_EQ(Body(sent[0]).at("invoiceType").as_string(), "Copy");
            EXPECT_TRUE(doc->Finished());
            EXPECT_EQ(doc->Lines().size(), 1u);
        } else {
            EXPECT_TRUE(doc->IsEmpty());
        }
    }
    conf.training = 0;
}

TEST_F(CardCopyTest, AFailedCopyLeavesTheDocumentAsItWas) {
    Enter(102, 1);
    doc->Header().SetBuyerOptional(u"20:X1");
    cashTyped = 10;
    doc->Pay();
    // The order matters: the first round needs the paid receipt still on screen, the second clears
    // it and takes the sale from the search.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "chosen on an empty receipt" : "the paid receipt");
        if (empty) {
            doc->NewReceipt(false);
            picked = StoredSale();
        }
        const std::string header = HeaderBytes(doc->Header());
        const size_t printed = docHost.printouts.size();
        const uint8_t finished = doc->Finished();
        // The processor refuses this one request, so the copy fails after it was built and sent,
        // not before.
        lpfr.Script(Endpoint::CreateInvoice, {processor_sim::ErrorAnswer(400, "Bad", "items", 2308)});
        doc->MakeCopy();
        EXPECT_EQ(HeaderBytes(doc->Header()), header);
        EXPECT_EQ(doc->IsEmpty(), empty);
        EXPECT_EQ(doc->Finished(), finished);
        EXPECT_EQ(docHost.printouts.size(), printed);
    }
}

// ---- the last receipt printed again ---------------------------------------------

TEST_F(CardCopyTest, AResendOnAnEmptyReceiptPrintsTheLastReceiptWithItsChange) {
    PaySaleWithChange();
    // Kept from the sale, because the re-send must ask for this id and must leave it in the file.
    const std::u16string id = RequestFileId();
    doc->NewReceipt(false);
    const std::string header = HeaderBytes(doc->Header());
    const std::string files = Files();

    doc->ResendLastRequest();
    const auto fetched = Sent(Endpoint::GetInvoice);
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_NE(fetched[0].target.find(sys::toUtf8(id)), std::string::npos) << fetched[0].target;
    EXPECT_EQ(Sent(Endpoint::CreateInvoice).size(), 1u) << "nothing signed again";
    ASSERT_EQ(docHost.printouts.size(), 2u);
    EXPECT_TRUE(HasLine(docHost.printouts[1], kChangeLine));
    EXPECT_TRUE(doc->IsEmpty());
    EXPECT_EQ(HeaderBytes(doc->Header()), header);
    EXPECT_EQ(Files(), files);
    EXPECT_EQ(RequestFileId(), id);
    EXPECT_EQ(doc->LastRequestId(), u"");
    EXPECT_EQ(doc->RecordOnScreen(), 0);
}

// The change is known only of the last stored receipt: after a deposit or an
// unsigned receipt the fetched one prints without it.
TEST_F(CardCopyTest, TheChangeLinePrintsOnlyWhenTheLastStoredReceiptIsTheFetchedOne) {
    struct Case { const char* what; int after; } cases[] = {{"a deposit after it", 1}, {"an unsigned receipt after it", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Two calls, since the first only offers an unsigned receipt if there is one, and the
        // second deletes it.
        doc->NewReceipt(false);
        doc->NewReceipt(false);
        PaySaleWithChange();
        doc->NewReceipt(false);
        if (c.after == 1) {
            cardAnswer = doc::CardDeposit{kCard, 50, 0};
            doc->DepositToCard();
        } else {
            // This writes no request id, so the file still names the paid sale: that sale is
            // fetched, while the last stored record is another one.
            StoreUnsigned();
        }
        // Drops the sale's printout and any deposit slips, so the one left is the re-send's.
        docHost.printouts.clear();
        doc->ResendLastRequest();
        ASSERT_EQ(docHost.printouts.size(), 1u);
        EXPECT_FALSE(HasChangeLine(docHost.printouts[0]));
    }
}

TEST_F(CardCopyTest, AResendWithLinesOnScreenLeavesTheirHeaderAlone) {
    PaySaleWithChange();
    doc->NewReceipt(false);
    Enter(104, 1);
    Enter(102, 2);
    doc->SelectLineForEdit(1);
    const std::string header = HeaderBytes(doc->Header());
    const double change = doc->Change();
    doc->ResendLastRequest();
    ASSERT_EQ(docHost.printouts.size(), 2u);
    EXPECT_EQ(HeaderBytes(doc->Header()), header) << "no number or time it was never signed with";
    EXPECT_EQ(doc->Lines().size(), 2u);
    EXPECT_EQ(doc->CurrentLineNo(), 1);
    EXPECT_EQ(doc->Change(), change);
}

TEST_F(CardCopyTest, WithoutAReceiptOrARequestIdNothingIsSent) {
    doc->ResendLastRequest();  // no receipt at all
    StoreUnsigned();           // a receipt, but "Request.dat" is empty
    doc->ResendLastRequest();
    {
        // One record of zeros: an empty id.
        MLib::MFileRef& file = doc->RequestFile();
        // The record size is in bytes, hence half as many two-byte characters.
        char16_t zeros[CTrobDoc::kRequestRecordSize / 2] = {};
        file.WriteRecord(zeros, 1);
    }
    doc->ResendLastRequest();
    EXPECT_EQ(Sent(Endpoint::GetInvoice).size(), 0u);
    EXPECT_TRUE(docHost.printouts.empty());
}

}  // namespace
}  // namespace doc_test
