// Paying a receipt end to end: the request the processor gets, the receipt
// file, "Request.dat", the printouts and what the cashier is shown.
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/ByValue.h"
#include "fiscal_client/processor/PendingRequest.h"
#include "platform/sys/clock.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/RequestNote.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/CrashDisk.h"
#include "tests/support/CrashExplorer.h"
#include "tests/support/PowerCut.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"

#include <cpprest/json.h>
#include "platform/sys/msgbox.h"

namespace doc_test {
namespace {

using processor_sim::Endpoint;

class PayTest : public DocTest {
protected:
    PayTest() {
        doc->RemoveView(&view);
        conf.rec.registerNo = 1;
        conf.rec.paymentType[1] = 1;  // cash
        conf.rec.paymentType[2] = 2;  // card
        conf.rec.printCashier = 1;
        docHost.payment = [this](doc::PaymentLogic& p) {
            ++dialogs;
            if (onDialog)
                onDialog();
            p.Init();
            for (auto [slot, value] : typed) {
                const double cash = p.Cash();
                p.SetSlot(slot, value);
                p.Taken(cash);
            }
            doc::SplitBuyerText(buyerTyped, p.buyerCode, p.buyerIdText);
            p.CommitBuyer();
            return p.PayEnabled();
        };
        docHost.cashier = doc::Cashier{3, u"Петар"};
        docHost.poll = [this] { ++polls; };
    }

    // Types the payment as the dialog would and confirms.
    void Typing(std::vector<std::pair<int, double>> slots, std::u16string buyer = {}) {
        typed = std::move(slots);
        buyerTyped = std::move(buyer);
    }

    std::vector<processor_sim::CapturedRequest> Creations() const { return Sent(Endpoint::CreateInvoice); }
    static web::json::value Body(const processor_sim::CapturedRequest& r) {
        return web::json::value::parse(r.body);
    }
    std::vector<std::u16string> Shown() const {
        std::vector<std::u16string> out;
        for (const auto& s : host.shown)
            if (!s.silent)
                out.push_back(s.line);
        return out;
    }
    // The log line that names what set a fetched invoice apart from the receipt.
    bool LoggedForeign(const std::string& differs) const {
        for (const auto& s : host.shown)
            if (sys::toUtf8(s.line).find("nije račun zahteva") != std::string::npos &&
                sys::toUtf8(s.line).find(differs) != std::string::npos)
                return true;
        return false;
    }
    // 87.40: eight litres of milk and 74 dinars of water... as lines.
    void Sale8740() {
        Enter(102, 8);    // 80.00
        Enter(106, 37);   // 7.40
    }

    // The register started again on the files as they are, nothing printed or shown yet.
    void RestartWithNothingShown() {
        Restart();
        client->InitLpfr();
        client->ChooseProcessor(true, true, false);
        doc = std::make_unique<TestDoc>(conf, *client, table, docHost);
        doc->documentsOwnCheck = true;
        docHost.printouts.clear();
        host.shown.clear();
    }

    std::vector<std::pair<int, double>> typed;
    std::u16string buyerTyped;
    int dialogs = 0;
    int polls = 0;
    std::function<void()> onDialog;  // runs as the dialog opens
    testing_support::ScriptedPresenter presenter;
    sys::ScopedClock clock{[] { return int64_t(1765000000); }};
};

// Another receipt's signed invoice, as a cache or a proxy in front of the
// processor gives it to a fetch.
processor_sim::SimAnswer Foreign(const char* requestId, const char* total, const char* extension) {
    auto answer = processor_sim::JsonAnswer(
        std::string(R"({"requestedBy":"AAAA1111","sdcDateTime":"2025-12-06T07:46:40.000+01:00",)") +
        R"("invoiceCounter":"7/7)" + extension + R"(","invoiceCounterExtension":")" + extension +
        R"(","invoiceNumber":"AAAA1111-AAAA1111-7","signedBy":"AAAA1111","encryptedInternalData":"e",)"
        R"("journal":"ПИБ: 1\r\nКрај\r\n","totalAmount":)" + total + "}");
    if (requestId)
        answer.headers.emplace_back("RequestId", requestId);
    return answer;
}

TEST_F(PayTest, ACashSaleWithChange) {
    Sale8740();
    Typing({{1, 100}});
    doc->Pay();

    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 1u);
    const auto body = Body(creations[0]);
    const auto& payments = body.at("payment").as_array();
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments.at(0).at("paymentType").as_string(), "Cash");
    EXPECT_EQ(payments.at(0).at("amount").as_double(), 100);
    EXPECT_EQ(body.at("invoiceNumber").as_string(), sys::toUtf8(doc->SoftwareId()));
    EXPECT_EQ(body.at("cashier").as_string(), "Петар");
    EXPECT_EQ(body.at("invoiceType").as_string(), "Normal");
    EXPECT_FALSE(body.has_field("referentDocumentNumber"));

    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(Counter(), 1);
    const TROBHDR stored = Stored(1);
    EXPECT_NE(ByValue(stored.processorTime), 0);
    EXPECT_FALSE(stored.GetInvoiceNo().empty());
    EXPECT_EQ(ByValue(stored.cashier), 3);
    EXPECT_EQ(ByValue(stored.issueTime), 1765000000);
    EXPECT_TRUE(doc->Finished());
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(RequestFileId(), sys::fromUtf8(*creations[0].header("RequestId")));
    EXPECT_EQ(doc->LastRequestId(), RequestFileId());
    ASSERT_EQ(docHost.printouts.size(), 1u);
    bool changeLine = false;
    for (const auto& l : docHost.printouts[0])
        changeLine |= l.text == u"Повраћај:" + std::u16string(26, u' ') + u"12,60";
    EXPECT_TRUE(changeLine);
    EXPECT_FALSE(docHost.pictures[0].empty()) << "the QR picture's bytes";
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(client->PendingRequestId(), "") << "stored: no doubt left";
}

TEST_F(PayTest, TheRequestNamesItemsAsTheProcessorChecksThem) {
    conf.rec.printGtin = 1;
    conf.rec.printCashier = 0;
    Enter(101, 1.5);  // a valid GTIN
    Enter(107, 1.5);  // 1.5 x 90.05 = 135.075: 135.08
    Typing({{0, 0}, {1, 200}, {7, 0.01}});
    doc->Pay();
    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 1u);
    const auto body = Body(creations[0]);
    const auto& items = body.at("items").as_array();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items.at(0).at("gtin").as_string(), "8600000000011");
    EXPECT_EQ(items.at(0).at("name").as_string(), "8600000000011 Hleb beli/kom");
    EXPECT_FALSE(items.at(1).has_field("gtin"));
    EXPECT_EQ(items.at(1).at("name").as_string(), "Čokolada/kom");
    const std::string& raw = creations[0].body;
    EXPECT_NE(raw.find(R"("totalAmount":135.08,)"), std::string::npos) << raw;
    EXPECT_NE(raw.find(R"("quantity":1.500,)"), std::string::npos) << raw;
    EXPECT_EQ(items.at(1).at("labels").at(0).as_string(), "Ђ");
    EXPECT_EQ(body.at("payment").as_array().size(), 1u) << "zero slots and slot 7 send nothing";
    EXPECT_FALSE(body.has_field("cashier"));
    EXPECT_TRUE(doc->WithoutCashier());
}

TEST_F(PayTest, AReceiptOfNoValueIsPaidWithNothingInCash) {
    Enter(102, 1);
    discountAnswers.push_back(100.0);  // given away: a receipt discount of 100 %
    doc->ApplyReceiptDiscount();
    ASSERT_EQ(TotalCents(), 0);
    Typing({});
    doc->Pay();
    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 1u);
    const auto body = Body(creations[0]);
    const auto& payments = body.at("payment").as_array();
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments.at(0).at("paymentType").as_string(), "Cash");
    EXPECT_EQ(payments.at(0).at("amount").as_double(), 0);
    EXPECT_NE(creations[0].body.find(R"("amount":0.00)"), std::string::npos) << creations[0].body;
    EXPECT_FALSE(Stored(1).GetInvoiceNo().empty()) << "signed";
    EXPECT_TRUE(doc->Finished());
    EXPECT_TRUE(Shown().empty());
}

TEST_F(PayTest, AReceiptWithoutLinesIsRefusedBeforeAnythingIsSent) {
    lpfr.ClearRequests();
    presenter.answerBox(IDOK);
    doc->Pay();
    EXPECT_TRUE(lpfr.Requests().empty()) << "not even the PIN";
    EXPECT_EQ(dialogs, 0);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, u"Račun nema nijednu stavku.");
    EXPECT_EQ(StoredCount(), 0);
    EXPECT_FALSE(doc->Finished());
}

// The processor asks for the PIN once more while the receipt is sent: the
// PIN goes out and the same invoice after it, and the receipt is signed
// once; when the PIN fails the cashier sees why and the receipt waits unsigned.
TEST_F(PayTest, APinRequestOnTheWayIsAnsweredAndTheReceiptSignedOnce) {
    for (const bool pinAccepted : {true, false}) {
        SCOPED_TRACE(pinAccepted);
        lpfr.ClearRequests();
        host.shown.clear();
        host.mark.clear();
        doc->NewReceipt(false);
        Sale8740();
        Typing({{1, 100}});
        onDialog = [&] {
            lpfr.Script(Endpoint::CreateInvoice,
                        processor_sim::ScriptedAnswer{processor_sim::ErrorAnswer(400, "Bad Request", "", 1500)});
            if (!pinAccepted)
                lpfr.Script(Endpoint::Pin, processor_sim::ScriptedAnswer{processor_sim::JsonAnswer("\"2100\"")});
        };
        const int signedBefore = lpfr.Logic().TotalCounter();
        const int records = StoredCount();
        doc->Pay();

        const auto creations = Creations();
        ASSERT_EQ(creations.size(), pinAccepted ? 2u : 1u);
        EXPECT_EQ(creations.back().header("RequestId"), creations.front().header("RequestId"));
        EXPECT_EQ(lpfr.Logic().TotalCounter() - signedBefore, pinAccepted ? 1 : 0);
        ASSERT_EQ(StoredCount(), records + 1);
        EXPECT_EQ(Stored(records + 1).GetInvoiceNo().empty(), !pinAccepted);
        EXPECT_EQ(doc->Finished(), pinAccepted ? 1 : 0);
        if (pinAccepted) {
            EXPECT_TRUE(Shown().empty());
        } else {
            bool why = false;
            for (const auto& line : Shown())
                why |= line.find(u"2100 Netačan PIN kod.") != std::u16string::npos;
            EXPECT_TRUE(why) << "the cashier sees why";
        }
        onDialog = nullptr;
        lpfr.Logic().SetPin("1234");
        host.pin = u"1234";
        host.mark.clear();
    }
}

TEST_F(PayTest, TrainingAndBuyerKeys) {
    conf.training = 1;
    Enter(102, 1);
    doc->Header().SetBuyerOptional(u"20:X1");
    Typing({{1, 10}}, u"10:123456789");
    doc->Pay();
    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 1u);
    const auto body = Body(creations[0]);
    EXPECT_EQ(body.at("invoiceType").as_string(), "Training");
    EXPECT_EQ(body.at("buyerId").as_string(), "10:123456789");
    EXPECT_EQ(body.at("buyerCostCenterId").as_string(), "20:X1");
}

TEST_F(PayTest, TheLocalProcessorThatPrintsLeavesTheRegistersPrintoutOut) {
    conf.rec.lpfrPrints = 1;
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    EXPECT_EQ(Creations().size(), 1u);
    EXPECT_FALSE(Stored(1).GetInvoiceNo().empty());
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(RequestFileId(), u"");
    EXPECT_TRUE(docHost.printouts.empty());
}

TEST_F(PayTest, ARefundIsSignedThenCopiedAndKeepsItsOwnNumber) {
    Sale8740();
    Typing({{1, 87.40}});
    doc->Pay();
    const TROBHDR sale = Stored(1);
    // The refund of the paid sale, as the refund command makes it.
    doc->SetFinished(0);
    doc->Header().transaction = CTrobDoc::kRefund;
    Typing({{1, 87.40}}, u"10:123456789");
    doc->Pay();

    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 3u);
    const auto refund = Body(creations[1]), copy = Body(creations[2]);
    EXPECT_EQ(refund.at("transactionType").as_string(), "Refund");
    EXPECT_EQ(refund.at("invoiceType").as_string(), "Normal");
    EXPECT_EQ(refund.at("referentDocumentNumber").as_string(), sys::toUtf8(sale.GetInvoiceNo()));
    EXPECT_EQ(refund.at("items").at(0).at("quantity").as_double(), 8) << "positive";
    EXPECT_EQ(copy.at("invoiceType").as_string(), "Copy");
    EXPECT_EQ(copy.at("transactionType").as_string(), "Refund");

    ASSERT_EQ(StoredCount(), 2);
    EXPECT_EQ(Counter(), 2);
    const TROBHDR first = Stored(1), second = Stored(2);
    EXPECT_EQ(std::memcmp(&first, &sale, sizeof sale), 0) << "the sale keeps its bytes";
    EXPECT_EQ(ByValue(second.total), -87.40);
    EXPECT_EQ(ByValue(second.payments[1]), -87.40);
    EXPECT_NE(second.GetInvoiceNo(), sale.GetInvoiceNo());
    EXPECT_EQ(copy.at("referentDocumentNumber").as_string(), sys::toUtf8(second.GetInvoiceNo()));
    EXPECT_EQ(doc->Header().GetInvoiceNo(), second.GetInvoiceNo()) << "the screen names the refund";
    EXPECT_EQ(ByValue(doc->Header().total), 87.40) << "positive in memory";
    EXPECT_EQ(RequestFileId(), sys::fromUtf8(*creations[2].header("RequestId")));
    EXPECT_EQ(docHost.printouts.size(), 3u);
    EXPECT_EQ(client->PendingRequestId(), "") << "the copy leaves no doubt behind";
}

// A process killed while a refund's copy was out leaves the copy's request
// in doubt with no note: a copy belongs to no record. The next F9 prints
// the copy the processor signed and still pays the sale on the screen.
TEST_F(PayTest, ACopyLeftInDoubtByAKilledProcessIsPrintedAndTheNextSalePaidAtItsFirstF9) {
    Sale8740();
    Typing({{1, 87.40}});
    doc->Pay();
    doc->SetFinished(0);
    doc->Header().transaction = CTrobDoc::kRefund;
    Typing({{1, 87.40}}, u"10:123456789");
    doc->Pay();
    ASSERT_EQ(Creations().size(), 3u);
    const std::string copy = *Creations()[2].header("RequestId");
    doc.reset();
    ASSERT_TRUE(PendingRequest(dir.folder()).Put(copy, 2));  // on the disk before the copy's request left
    RestartWithNothingShown();

    Sale8740();
    Typing({{1, 87.40}});
    doc->Pay();
    EXPECT_TRUE(doc->Finished()) << "paid at its first F9";
    EXPECT_EQ(Counter(), 3);
    EXPECT_EQ(StoredCount(), 3);
    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 4u) << "the copy is fetched, never signed again";
    EXPECT_EQ(Body(creations[3]).at("transactionType").as_string(), "Sale");
    EXPECT_EQ(docHost.printouts.size(), 2u) << "the copy, then the sale";
    bool told = false;
    for (const std::u16string& line : Shown())
        told |= line.find(u"Prethodni zahtev " + sys::fromUtf8(copy) + u" je ipak potpisan") != std::u16string::npos;
    EXPECT_TRUE(told);
    EXPECT_EQ(client->PendingRequestId(), "");
}

// The processor client's removal of a stored receipt's request refused
// once (the disk refuses to remove the name): the request stays on the
// disk, and its note with it, as ending a doubt leaves them where that
// removal may not last. An F9 whose payment is left undone, then a
// restart: the request read again is still the stored receipt's: the cashier is not told its invoice was stored in
// no receipt, and nothing of it is stored or counted again.
TEST_F(PayTest, AStoredReceiptsRequestLeftOnTheDiskIsNotTakenForACopysAfterARestart) {
    class RefusesRemoval : public sys::FileIoWrapper {
    public:
        using FileIoWrapper::FileIoWrapper;
        int remove(const std::string& path) override {
            if (!refused && path.ends_with("RequestPending.dat")) {
                refused = true;
                return EIO;
            }
            return FileIoWrapper::remove(path);
        }
        bool refused = false;
    };
    std::string first;
    {
        RefusesRemoval io(sys::currentFileIo());
        sys::ScopedFileIo scope(io);
        Sale8740();
        Typing({{1, 87.40}});
        doc->Pay();
        ASSERT_TRUE(io.refused);
    }
    ASSERT_TRUE(doc->Finished());
    ASSERT_EQ(Creations().size(), 1u);
    first = *Creations()[0].header("RequestId");
    const std::u16string firstNo = Stored(1).GetInvoiceNo();
    ASSERT_FALSE(firstNo.empty());
    ASSERT_EQ(PendingRequest(dir.folder()).Id(), first) << "the request stays on the disk";

    doc->NewReceipt(false);
    Sale8740();
    Typing({});
    doc->Pay();  // the payment dialog left unpaid
    ASSERT_FALSE(doc->Finished());
    ASSERT_EQ(Counter(), 1);

    doc.reset();
    RestartWithNothingShown();
    doc->NewReceipt(false);
    Sale8740();
    Typing({{1, 87.40}});
    doc->Pay();
    EXPECT_TRUE(doc->Finished()) << "paid at its first F9";
    EXPECT_EQ(Counter(), 2);
    EXPECT_EQ(StoredCount(), 2);
    EXPECT_EQ(Creations().size(), 2u);
    EXPECT_EQ(Stored(1).GetInvoiceNo(), firstNo);
    for (const std::u16string& line : Shown())
        EXPECT_EQ(line.find(u"nije upisan ni u jedan račun"), std::u16string::npos)
            << "receipt " << sys::toUtf8(firstNo) << " is stored, as record 1: " << sys::toUtf8(line);
}

TEST_F(PayTest, ARefusedReceiptIsKeptUnsignedAndPaidAgainInPlace) {
    Enter(102, 1);
    lpfr.Script(Endpoint::CreateInvoice, {processor_sim::ErrorAnswer(400, "Bad", "items", 2308)});
    Typing({{1, 10}});
    doc->Pay();
    EXPECT_FALSE(doc->Finished());
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(Counter(), 0);
    EXPECT_FALSE(Shown().empty()) << "the processor's error";
    EXPECT_TRUE(docHost.printouts.empty());
    EXPECT_EQ(polls, 0);

    doc->Pay();
    EXPECT_EQ(Creations().size(), 2u);
    EXPECT_EQ(StoredCount(), 1) << "rewritten in place";
    EXPECT_EQ(Counter(), 1);
    EXPECT_FALSE(Stored(1).GetInvoiceNo().empty());
}

TEST_F(PayTest, AFinishedProformaMadeNormalIsAppended) {
    Enter(102, 1);
    doc->Header().kind = CTrobDoc::kKindProforma;
    Typing({{1, 10}});
    doc->Pay();
    const TROBHDR proforma = Stored(1);
    doc->SetFinished(0);
    doc->Header().kind = 0;
    doc->Pay();
    ASSERT_EQ(StoredCount(), 2);
    const TROBHDR first = Stored(1);
    EXPECT_EQ(std::memcmp(&first, &proforma, sizeof first), 0);
    EXPECT_EQ(Stored(2).kind, 0);
}

TEST_F(PayTest, APrinterThatFailsLeavesTheReceiptStoredAndSaysSo) {
    docHost.printFails = true;
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    EXPECT_EQ(Counter(), 1);
    EXPECT_FALSE(Stored(1).GetInvoiceNo().empty());
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(doc->Finished());
    EXPECT_FALSE(RequestFileId().empty());
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find(u"Štampač"), std::u16string::npos);
    EXPECT_NE(shown[1].find(CTrobDoc::kNotPrintedText), std::u16string::npos);
}

TEST_F(PayTest, CancelledOrFinishedReceiptsAreNotSent) {
    Enter(102, 1);
    Typing({{1, 5}});  // "Plati" stays off
    doc->Pay();
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(Creations().empty());
    EXPECT_EQ(ByValue(doc->Header().payments[1]), 5) << "the typed amount stays in the header";

    // F9 on a finished receipt: Yes makes its copy, No nothing.
    doc->SetFinished(1);
    presenter.answerBox(IDNO);
    presenter.answerBox(IDYES);
    doc->Pay();
    EXPECT_TRUE(Creations().empty());
    doc->Pay();
    ASSERT_EQ(presenter.boxes.size(), 2u);
    EXPECT_EQ(presenter.boxes[0].text, u"Štampanje kopije?");
    EXPECT_EQ(presenter.boxes[1].text, u"Štampanje kopije?");
    ASSERT_EQ(Creations().size(), 1u);
    EXPECT_EQ(Body(Creations()[0]).at("invoiceType").as_string(), "Copy");
    EXPECT_EQ(dialogs, 1);
}

TEST_F(PayTest, ACardSaleChargesTheCardAndPrintsItsSlipTwice) {
    conf.rec.printCardSlip = 1;
    conf.rec.cardPaymentSlot = 2;
    FileCardCustomer(7);
    Enter(102, 1);
    doc->Header().cardCustomer = 7;
    Typing({{2, 10}});
    doc->Pay();
    ASSERT_EQ(docHost.printouts.size(), 3u) << "the receipt and two slips";
    EXPECT_EQ(doc->Customers().Rec().GetCardDebit(), 130) << "in memory, for the slip";
    const auto& slip = docHost.printouts[1];
    bool stand = false;
    for (const auto& l : slip)
        stand |= l.text == PadLine(u"Stanje kartice:", u"70,00", 40);
    EXPECT_TRUE(stand);
    CTrobKup again(dir.folder());
    ASSERT_TRUE(again.FindByAccountingNo(7));
    EXPECT_EQ(again.Rec().GetCardDebit(), 120) << "never written back";
}

// Every write fails in turn: a receipt the processor signed ends signed in
// the file, or the cashier was told and the log names its invoice.
TEST_F(PayTest, FaultSweep) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    doc->documentsOwnCheck = true;
    for (int nth = 1; nth < 60; ++nth) {
        SCOPED_TRACE(nth);
        lpfr.ClearRequests();
        host.shown.clear();
        docHost.printouts.clear();
        int fired = 0;
        {
            testing_support::ScopedFileFaults faults(sys::FileCall::Write, nth, ENOSPC);
            try {
                doc->NewReceipt(false);
                doc->NewReceipt(false);
                if (doc->Finished())
                    doc->NewReceipt(false);  // the receipt taken back from its doubt was on screen
                Enter(102, 1);
                Typing({{1, 10}});
                doc->Pay();
            } catch (const MLib::FileError&) {
                // reported by the command's frame; what matters is the file
            }
            fired = faults.io().calls(sys::FileCall::Write) >= nth;
        }
        if (!fired)
            break;
        if (Creations().empty())
            continue;  // nothing signed
        const int n = StoredCount();
        const std::u16string number = doc->Header().GetInvoiceNo();
        const bool storedSigned = n > 0 && Counter() == n && Stored(n).GetInvoiceNo() == number;
        bool told = false, logged = false;
        for (const auto& s : host.shown) {
            told |= !s.silent;
            logged |= s.silent && !number.empty() && s.line.find(number) != std::u16string::npos;
        }
        EXPECT_TRUE(storedSigned || (told && logged)) << "receipt " << sys::toUtf8(number);
    }
    // Whatever was left in doubt is resolved before the next payment.
    doc->NewReceipt(false);
    doc->NewReceipt(false);
    EXPECT_EQ(client->PendingRequestId(), "");
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// An invoice the processor signs while the client has stopped waiting.
class DoubtTest : public PayTest {
protected:
    DoubtTest() {
        doc->documentsOwnCheck = true;
        Enter(102, 1);
        Typing({{1, 10}});
        // Only the invoice is late: the processor checks before it answer at once.
        onDialog = [this] {
            host.timeout = std::chrono::milliseconds(300);
            client->InitLpfr();
            lpfr.SetDefaultDelay(std::chrono::milliseconds(1500));
        };
        doc->Pay();
        onDialog = nullptr;
        lpfr.SetDefaultDelay(std::chrono::milliseconds(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the processor signs meanwhile
        host.timeout = kHealthyCallTimeout;
        client->InitLpfr();
    }
};

TEST_F(DoubtTest, TheLateAnswerIsStoredInItsOwnRecordBeforeAnythingIsSentAgain) {
    ASSERT_FALSE(client->PendingRequestId().empty());
    const std::string id = client->PendingRequestId();
    EXPECT_FALSE(doc->Finished());
    EXPECT_EQ(StoredCount(), 1);
    EXPECT_EQ(Counter(), 0);
    host.shown.clear();

    doc->Pay();  // F9 again
    EXPECT_EQ(dialogs, 1) << "the receipt on screen was the signed one: no dialog";
    EXPECT_EQ(Creations().size(), 1u) << "never signed twice";
    EXPECT_EQ(Counter(), 1);
    EXPECT_FALSE(Stored(1).GetInvoiceNo().empty());
    EXPECT_EQ(doc->Header().GetInvoiceNo(), Stored(1).GetInvoiceNo());
    EXPECT_TRUE(doc->Finished());
    EXPECT_EQ(RequestFileId(), sys::fromUtf8(id));
    EXPECT_EQ(docHost.printouts.size(), 1u);
    EXPECT_EQ(polls, 1);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(u"Prethodno slanje računa je ipak uspelo; račun je sačuvan i odštampan."),
              std::u16string::npos);
    EXPECT_EQ(client->PendingRequestId(), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "RequestRec.dat"));
}

TEST_F(DoubtTest, WhileTheProcessorIsDownTheReceiptIsNeitherOfferedAwayNorDeleted) {
    lpfr.Stop();
    host.shown.clear();
    doc->NewReceipt(false);
    doc->NewReceipt(false);
    doc->NewReceipt(false);
    EXPECT_EQ(StoredCount(), 1) << "a receipt that may be signed is never deleted";
    EXPECT_FALSE(client->PendingRequestId().empty());
    EXPECT_FALSE(Shown().empty()) << "the client's message about the doubt";
    doc->Pay();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(DoubtTest, ARequestTheProcessorNeverSignedIsSentAnew) {
    // The processor's own answer: no invoice under that id.
    lpfr.Script(Endpoint::GetInvoice, {processor_sim::ErrorAnswer(404, "Not Found", "requestId", 2805)});
    doc->Pay();
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(Creations().size(), 2u);
    EXPECT_EQ(StoredCount(), 1) << "the unsigned record paid in place";
    EXPECT_EQ(Counter(), 1);
    EXPECT_TRUE(doc->Finished());
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "RequestRec.dat"));
}

// A request the client still holds in doubt after a crash has its note
// beside it, naming it: "" when so, else what the next register would find.
std::string PendingHasItsNote(const std::filesystem::path& data) {
    const std::filesystem::path pending = data / "RequestPending.dat", note = data / "RequestRec.dat";
    if (!std::filesystem::exists(pending))
        return "";
    const std::u16string folder = sys::fromUtf8(data.string());
    const std::string id = PendingRequest(folder).Id();
    const auto noted = doc::RequestNote::Read(folder);
    if (!noted)
        return "request " + id + " is pending without its note";
    if (noted->requestId != id)
        return "request " + id + " is pending, the note names " + noted->requestId;
    // Both records begin with the id in 40 UTF-16 units, zero-padded.
    if (testing_support::fileBytes(pending).substr(0, 80) != testing_support::fileBytes(note).substr(0, 80))
        return "the two records' ids differ in their bytes";
    return "";
}

// A crash anywhere in ending a doubt: the late answer stored by the F9
// after a restart, then a sale paid. Whatever the disk kept of the two
// removals, a request still pending keeps its note: without it the next
// sale's F9 would fetch that request, print its receipt as in no receipt
// and leave the sale unpaid.
TEST_F(DoubtTest, NoCrashLeavesARequestPendingWithoutItsNote) {
    doc.reset();
    Restart();
    client->InitLpfr();
    client->ChooseProcessor(true, true, false);
    ASSERT_FALSE(client->PendingRequestId().empty());
    std::vector<testing_support::CrashPoint> points;
    {
        testing_support::CrashDisk disk(sys::currentFileIo(), dir.path());
        disk.makeDurable();
        sys::ScopedFileIo scope(disk);
        TestDoc next(conf, *client, table, docHost);
        next.documentsOwnCheck = true;
        next.NewReceipt(false);
        next.Pay();
        ASSERT_TRUE(next.Finished());
        disk.point("the late answer stored");
        next.NewReceipt(false);
        ASSERT_TRUE(next.AddGoods(102, 1, 0, false));
        next.Pay();
        disk.point("a sale paid");
        points = disk.points();
    }
    EXPECT_EQ(Counter(), 2);
    EXPECT_EQ(Creations().size(), 2u);
    EXPECT_EQ(client->PendingRequestId(), "");
    testing_support::TempDir scratch;
    testing_support::CrashFigures figures;
    testing_support::exploreCrashStates(
        points, scratch.path(), testing_support::crashBudget(), 1,
        [&](const testing_support::CrashPoint&) { return PendingHasItsNote(scratch.path()); }, figures);
    EXPECT_EQ(figures.failed, 0) << figures.Text();
    EXPECT_GT(figures.tried, 0);
}

// A receipt the processor never signed (its creation got a bare 503, which
// may come after a signing) stays in doubt; the next F9 fetches it, and the
// processor says it holds no such invoice in whichever form its error answer
// takes. The doubt ends there: the receipt is paid again, signed once, and
// the register sells on.
TEST_F(PayTest, AReceiptNeverSignedIsPaidOnceWhateverFormTheProcessorsNotFoundTakes) {
    using processor_sim::UnknownIdForm;
    doc->documentsOwnCheck = true;
    processor_sim::SimAnswer busy;
    busy.status = 503;
    busy.contentType.reset();
    for (const auto form : {UnknownIdForm::NamesRequestId, UnknownIdForm::EmptyModelState, UnknownIdForm::CodeOnly}) {
        SCOPED_TRACE(static_cast<int>(form));
        lpfr.Logic().SetUnknownIdForm(form);
        doc->NewReceipt(false);
        Enter(102, 1);
        Typing({{1, 10}});
        const size_t sent = Creations().size();
        const int counted = Counter(), stored = StoredCount(), signedBefore = lpfr.Logic().TotalCounter();
        lpfr.Script(Endpoint::CreateInvoice, {busy});
        doc->Pay();
        ASSERT_EQ(Creations().size(), sent + 1);
        ASSERT_EQ(client->PendingRequestId(), *Creations().back().header("RequestId"));
        EXPECT_FALSE(doc->Finished());

        doc->Pay();  // F9 again
        EXPECT_EQ(Creations().size(), sent + 2) << "paid anew once the processor said so";
        EXPECT_TRUE(doc->Finished());
        EXPECT_EQ(StoredCount(), stored + 1) << "paid in place";
        EXPECT_EQ(Counter(), counted + 1);
        EXPECT_EQ(lpfr.Logic().TotalCounter(), signedBefore + 1);
        EXPECT_FALSE(Stored(stored + 1).GetInvoiceNo().empty());
        EXPECT_EQ(client->PendingRequestId(), "");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "RequestRec.dat"));

        doc->NewReceipt(false);  // the register sells again
        Enter(102, 1);
        doc->Pay();
        EXPECT_TRUE(doc->Finished());
        EXPECT_EQ(Counter(), counted + 2);
        EXPECT_EQ(lpfr.Logic().TotalCounter(), signedBefore + 2);
    }
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

TEST_F(PayTest, AnUnreadableTimeIsFetchedOnceMoreThenTakenFromTheClock) {
    const std::string body = R"({"requestedBy":"AAAA1111","sdcDateTime":"x","invoiceCounter":"1/1ПП",)"
                             R"("invoiceCounterExtension":"ПП","invoiceNumber":"AAAA1111-AAAA1111-1",)"
                             R"("signedBy":"AAAA1111","encryptedInternalData":"e","journal":"ПИБ: 1\r\nКрај\r\n"})";
    lpfr.Script(Endpoint::CreateInvoice, {processor_sim::JsonAnswer(body)});
    lpfr.Script(Endpoint::GetInvoice, {processor_sim::JsonAnswer(body)});
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 1u);
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(Stored(1).GetInvoiceNo(), u"AAAA1111-AAAA1111-1");
    EXPECT_EQ(ByValue(Stored(1).processorTime), 1765000000) << "the clock's";
    EXPECT_EQ(docHost.printouts.size(), 1u);
    const auto shown = Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(u"AAAA1111-AAAA1111-1"), std::u16string::npos) << sys::toUtf8(shown[0]);
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// The signed receipts of the receipt file: record number and invoice number.
std::vector<std::pair<int, std::u16string>> SignedOnDisk(const std::u16string& folder) {
    CTrobHdrSet set(folder, 1);
    std::vector<std::pair<int, std::u16string>> out;
    for (int n = 1; n <= set.GetRecordCount(); ++n) {
        TROBHDR h;
        set.ReadRecord(&h, n);
        if (h.issueTime != 0 && !h.GetInvoiceNo().empty())
            out.emplace_back(n, h.GetInvoiceNo());
    }
    return out;
}

// The power goes at each file call of a payment; after a restart two new
// receipts must find every receipt that reached the disk signed still
// signed, under the counter, never offered or deleted as unsigned.
TEST_F(PayTest, APowerCutNeverLeavesASignedReceiptLookingUnsigned) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    doc.reset();
    const auto wipe = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("TrRac") || name.starts_with("TrRop") || name.starts_with("Request"))
                std::filesystem::remove(e.path());
        }
    };
    const auto restartClient = [&] {
        Restart();
        client->InitLpfr();
        client->ChooseProcessor(true, true, false);
    };
    int rounds = 0;
    testing_support::PowerCutAtEveryCall(
        [&] {
            wipe();
            restartClient();
        },
        [&] {
            TestDoc paying(conf, *client, table, docHost);
            ASSERT_TRUE(paying.AddGoods(102, 1, 0, false));
            Typing({{1, 10}});
            paying.Pay();
        },
        [&](int n, bool done) {
            ++rounds;
            const auto before = SignedOnDisk(dir.folder());
            restartClient();
            TestDoc after(conf, *client, table, docHost);
            after.documentsOwnCheck = true;
            after.NewReceipt(false);
            after.NewReceipt(false);
            const int counter = Counter();
            const auto signedAfter = SignedOnDisk(dir.folder());
            for (const auto& kept : before)
                EXPECT_NE(std::find(signedAfter.begin(), signedAfter.end(), kept), signedAfter.end())
                    << "cut at call " << n;
            EXPECT_LE(signedAfter.size(), 1u) << "cut at call " << n;
            for (const auto& [record, number] : signedAfter)
                EXPECT_LE(record, counter) << "cut at call " << n;
            if (done) {
                EXPECT_EQ(before.size(), 1u);
            }
        });
    EXPECT_GT(rounds, 1);
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

TEST_F(PayTest, AResendFetchesTheSignedReceiptAndLeavesRequestDatAlone) {
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    const std::u16string id = RequestFileId();
    ASSERT_FALSE(id.empty());
    const std::u16string number = doc->Header().GetInvoiceNo();
    EXPECT_TRUE(doc->Fiscalize(1));
    EXPECT_EQ(Creations().size(), 1u) << "fetched, not signed again";
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 1u);
    EXPECT_EQ(docHost.printouts.size(), 2u);
    EXPECT_EQ(doc->LastRequestId(), u"");
    EXPECT_EQ(RequestFileId(), id);
    EXPECT_EQ(doc->Header().GetInvoiceNo(), number);
    EXPECT_EQ(client->PendingRequestId(), "");

    // The cashier's re-send meets a cache in front of the processor that
    // answers with another request's invoice: it prints nowhere, and the
    // cashier is told.
    lpfr.Script(Endpoint::GetInvoice, {Foreign("someone-elses-id", "10.00", "ПП")});
    lpfr.Script(Endpoint::GetInvoice, {Foreign("someone-elses-id", "10.00", "ПП")});
    host.shown.clear();
    doc->ResendLastRequest();
    EXPECT_EQ(docHost.printouts.size(), 2u);
    bool told = false;
    for (const auto& line : Shown())
        told |= line.find(CTrobDoc::kUnreadCopyText + id) != std::u16string::npos;
    EXPECT_TRUE(told);
    EXPECT_TRUE(LoggedForeign("zahtev someone-elses-id umesto " + sys::toUtf8(id)));
    EXPECT_EQ(doc->Header().GetInvoiceNo(), number);
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// An answer whose "RequestId" header names another request: the id sent is
// the one confirmed, so nothing stays in doubt and the next receipt is
// signed as itself instead of fetching this one again.
TEST_F(PayTest, AnAnswerNamingAnotherRequestConfirmsTheIdSent) {
    auto answer = processor_sim::JsonAnswer(
        R"({"requestedBy":"AAAA1111","sdcDateTime":"2025-12-06T07:46:40.000+01:00","invoiceCounter":"1/1ПП",)"
        R"("invoiceCounterExtension":"ПП","invoiceNumber":"AAAA1111-AAAA1111-1",)"
        R"("signedBy":"AAAA1111","encryptedInternalData":"e","journal":"ПИБ: 1\r\nКрај\r\n"})");
    answer.headers.emplace_back("RequestId", "someone-elses-id");
    lpfr.Script(Endpoint::CreateInvoice, {answer});
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    const auto creations = Creations();
    ASSERT_EQ(creations.size(), 1u);
    const std::string sent = *creations[0].header("RequestId");
    EXPECT_EQ(Counter(), 1);
    EXPECT_EQ(Stored(1).GetInvoiceNo(), u"AAAA1111-AAAA1111-1");
    EXPECT_EQ(client->PendingRequestId(), "") << "the id sent is confirmed";
    EXPECT_EQ(RequestFileId(), sys::fromUtf8(sent));

    doc->NewReceipt(false);
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    EXPECT_EQ(Creations().size(), 2u);
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 0u) << "nothing fetched again";
    EXPECT_EQ(Counter(), 2);
    EXPECT_NE(Stored(2).GetInvoiceNo(), Stored(1).GetInvoiceNo());
    EXPECT_EQ(docHost.printouts.size(), 2u) << "no earlier receipt printed again";
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// The disk fails for good at each write of a payment in turn, as a register
// killed there would leave it; after a restart a receipt the processor signed
// is stored whole (its lines, counted) and signed once.
TEST_F(PayTest, ADiskThatDiesAtAnyWriteOfAPaymentLosesNoSignedReceipt) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    doc.reset();
    const auto restart = [&] {
        Restart();
        client->InitLpfr();
        client->ChooseProcessor(true, true, false);
    };
    int swept = 0;
    for (int nth = 1;; ++nth) {
        const std::string at = "the disk died at write " + std::to_string(nth);
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("TrRac") || name.starts_with("TrRop") || name.starts_with("Request"))
                std::filesystem::remove(e.path());
        }
        restart();
        lpfr.ClearRequests();
        bool died;
        {
            TestDoc paying(conf, *client, table, docHost);
            ASSERT_TRUE(paying.AddGoods(102, 2, 0, false));
            Typing({{1, 20}});
            testing_support::ScopedFileFaults dying(sys::FileCall::Write, nth, EIO, sys::FaultRepeat::FromThenOn);
            try {
                paying.Pay();
            } catch (const MLib::FileError&) {
            }
            died = dying.io().calls(sys::FileCall::Write) >= nth;
        }
        restart();
        {
            TestDoc after(conf, *client, table, docHost);
            after.documentsOwnCheck = true;
            after.NewReceipt(false);
            after.NewReceipt(false);
        }
        const size_t signings = Creations().size();
        EXPECT_LE(signings, 1u) << at;
        CTrobHdrSet set(dir.folder(), 1);
        if (signings == 1) {
            ASSERT_EQ(set.GetReceiptCounter(), 1) << at;
            set.GoTo(1);
            EXPECT_FALSE(set.Header().GetInvoiceNo().empty()) << at;
            ASSERT_EQ(set.Lines().Lines().size(), 1u) << at;
            EXPECT_EQ(MLib::LineAmountCents(set.Lines().Lines()[0].quantity, set.Lines().Lines()[0].price),
                      std::llround(set.Header().total * 100))
                << at;
            EXPECT_TRUE(set.LinesWhole(1)) << at;
        } else {
            EXPECT_EQ(set.GetReceiptCounter(), 0) << at;
        }
        if (!died || HasFailure())
            break;
        ++swept;
    }
    EXPECT_GT(swept, 5);
}

// Receipt files left by a crash between the line file and the header: the
// header of the last receipt counted in its file, its lines past the line
// file's count. Lines the disk still holds, adding up to the signed total,
// are taken back; otherwise the receipt stays out of the counter, on screen
// as finished, and is never paid again, deleted or written over.
TEST_F(PayTest, AHeaderWhoseLinesLiePastTheCountIsCountedOnlyWithItsOwnLines) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& rop)> damage;
        bool restored;
    } cases[] = {
        {"the lines on the disk", [](const std::filesystem::path&) {}, true},
        {"the lines cut off the disk",
         [](const std::filesystem::path& rop) {
             std::filesystem::resize_file(rop, std::filesystem::file_size(rop) - 2 * sizeof(TROBROP));
         },
         false},
        {"a line that does not add up",
         [](const std::filesystem::path& rop) {
             std::string bytes = testing_support::fileBytes(rop);
             testing_support::setValueAt(bytes, bytes.size() - sizeof(TROBROP) + offsetof(TROBROP, price), 1.0);
             testing_support::writeFileBytes(rop, bytes);
         },
         false},
    };
    const auto rac = dir.path() / "TrRac01.dat", rop = dir.path() / "TrRop01.dat";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc.reset();
        std::filesystem::remove(rac);
        std::filesystem::remove(rop);
        doc = std::make_unique<TestDoc>(conf, *client, table, docHost);
        Enter(102, 1);
        Typing({{1, 10}});
        doc->Pay();
        doc->NewReceipt(false);
        Sale8740();
        Typing({{1, 87.40}});
        doc->Pay();
        ASSERT_EQ(Counter(), 2);
        const std::u16string second = Stored(2).GetInvoiceNo();
        doc.reset();
        // As the crash left them: the line count short of receipt 2's lines,
        // the counter short of receipt 2.
        {
            std::string bytes = testing_support::fileBytes(rop);
            testing_support::setValueAt(bytes, 0, testing_support::valueAt<int32_t>(bytes, 0) - 2);
            testing_support::writeFileBytes(rop, bytes);
            bytes = testing_support::fileBytes(rac);
            testing_support::setValueAt(bytes, 12, int32_t{1});
            testing_support::writeFileBytes(rac, bytes);
        }
        c.damage(rop);
        presenter.boxes.clear();

        doc = std::make_unique<TestDoc>(conf, *client, table, docHost);
        doc->documentsOwnCheck = true;
        if (!c.restored) {
            presenter.answerBox(IDOK);  // at each new receipt
            presenter.answerBox(IDOK);
        }
        doc->NewReceipt(false);
        doc->NewReceipt(false);
        ASSERT_EQ(StoredCount(), 2) << "never deleted";
        if (c.restored) {
            EXPECT_EQ(Counter(), 2);
            EXPECT_TRUE(Receipts().Set().LinesWhole(2));
            EXPECT_TRUE(presenter.boxes.empty());
            Enter(101, 3);
            Typing({{1, 100}});
            doc->Pay();
            EXPECT_EQ(Counter(), 3);
            CTrobHdrSet set(dir.folder(), 1);
            set.GoTo(2);
            ASSERT_EQ(set.Lines().Lines().size(), 2u);
            EXPECT_EQ(ByValue(set.Lines().Lines()[0].quantity), 8.0) << "receipt 2 keeps its own lines";
            EXPECT_EQ(ByValue(set.Lines().Lines()[1].quantity), 37.0);
            set.GoTo(3);
            ASSERT_EQ(set.Lines().Lines().size(), 1u);
            EXPECT_EQ(ByValue(set.Lines().Lines()[0].quantity), 3.0);
        } else {
            EXPECT_EQ(Counter(), 1);
            EXPECT_FALSE(Receipts().Set().LinesWhole(2));
            EXPECT_TRUE(doc->Finished());
            EXPECT_EQ(doc->Header().GetInvoiceNo(), second);
            ASSERT_FALSE(presenter.boxes.empty());
            EXPECT_NE(presenter.boxes.back().text.find(second), std::u16string::npos);
            const size_t before = Creations().size();
            presenter.answerBox(IDNO);
            doc->Pay();  // a copy is offered, nothing is signed again
            EXPECT_EQ(Creations().size(), before);
            EXPECT_EQ(StoredCount(), 2);
        }
    }
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// The processor signs, but what reaches the register is a web page (a proxy's
// error, say) instead of its answer; the fetch by request id may bring the
// same page. Nothing may pass for signed until the invoice number is read.
class UnreadableAnswerTest : public PayTest {
protected:
    static processor_sim::ScriptedAnswer Page(bool signs) {
        processor_sim::SimAnswer page;
        page.contentType = "text/html";
        page.body = "<html><body><h1>502 Bad Gateway</h1></body></html>";
        processor_sim::ScriptedAnswer scripted{page};
        scripted.processed = signs;
        return scripted;
    }
    // The counter and record n's invoice number as the bytes of "TrRac01.dat" hold them.
    int32_t CounterOnDisk() const {
        return testing_support::valueAt<int32_t>(testing_support::fileBytes(dir.path() / "TrRac01.dat"), 12);
    }
    std::u16string InvoiceNoOnDisk(int n) const {
        const std::string bytes = testing_support::fileBytes(dir.path() / "TrRac01.dat");
        std::u16string number;
        const size_t at = 16 + size_t(n - 1) * sizeof(TROBHDR) + offsetof(TROBHDR, invoiceNo);
        for (size_t i = at; i + 1 < bytes.size() && i < at + sizeof(TROBHDR::invoiceNo); i += 2) {
            const char16_t u = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
            if (!u)
                break;
            number += u;
        }
        return number;
    }
    // The number the processor signed under id, asked of the processor itself.
    std::u16string SignedNumber(const std::string& id) {
        const auto answer = lpfr.Logic().Handle("GET", "/api/v3/invoices/" + id, "",
                                                [](const std::string&) { return std::optional<std::string>(); });
        return sys::fromUtf8(web::json::value::parse(answer.body).at("invoiceNumber").as_string());
    }
    // A web server's own 404 page: not the processor speaking.
    static processor_sim::ScriptedAnswer NotFoundPage() {
        processor_sim::SimAnswer page;
        page.status = 404;
        page.contentType = "text/html";
        page.body = "<html><body><h1>404 Not Found</h1><hr>nginx</body></html>";
        return {page};
    }
    // What the client says when the fetch by id brings no answer.
    static constexpr const char16_t* kEarlierUnknown = u"Nije poznat ishod prethodnog slanja računa na PFR. ID zahteva: ";
    bool Told(const std::string& id, const std::u16string& text) const {
        for (const auto& line : Shown())
            if (line.find(text + sys::fromUtf8(id)) != std::u16string::npos)
                return true;
        return false;
    }
    void ExpectInDoubt(const std::string& id, const std::u16string& told = CTrobDoc::kUnknownOutcomeText) {
        EXPECT_EQ(StoredCount(), 1);
        EXPECT_EQ(Counter(), 0) << "never counted as signed";
        EXPECT_EQ(CounterOnDisk(), 0);
        EXPECT_EQ(Stored(1).GetInvoiceNo(), u"");
        EXPECT_EQ(InvoiceNoOnDisk(1), u"");
        EXPECT_EQ(ByValue(Stored(1).processorTime), 0);
        EXPECT_EQ(polls, 0) << "nothing posted";
        EXPECT_TRUE(docHost.printouts.empty());
        EXPECT_FALSE(doc->Finished());
        EXPECT_EQ(client->PendingRequestId(), id);
        EXPECT_TRUE(std::filesystem::exists(dir.path() / "RequestRec.dat"));
        EXPECT_TRUE(Told(id, told)) << "the cashier reads that the outcome is unknown";
        host.shown.clear();
    }

    void RestartRegister() {
        doc.reset();
        Restart();
        client->InitLpfr();
        client->ChooseProcessor(true, true, false);
        doc = std::make_unique<TestDoc>(conf, *client, table, docHost);
        doc->documentsOwnCheck = true;
        doc->NewReceipt(false);  // as the register starts: the receipt is offered again
    }

    // Pays through an unreadable signature and an unreadable fetch, then
    // lets the fetch read: by paying again, or after a restart by starting
    // a new receipt.
    void PayThroughUnreadableAnswers(bool restart) {
        lpfr.Script(Endpoint::CreateInvoice, Page(true));
        lpfr.Script(Endpoint::GetInvoice, Page(false));  // fetched once more at once
        Enter(102, 1);
        Typing({{1, 10}});
        doc->Pay();
        ASSERT_EQ(Creations().size(), 1u);
        const std::string id = *Creations()[0].header("RequestId");
        EXPECT_EQ(lpfr.Logic().TotalCounter(), 1) << "the processor did sign it";
        ExpectInDoubt(id);

        if (restart) {
            RestartRegister();
            EXPECT_EQ(doc->Lines().size(), 1u);
        }
        const auto nextTry = [&] {
            if (restart)
                doc->NewReceipt(false);
            else
                doc->Pay();
        };
        lpfr.Script(Endpoint::GetInvoice, Page(false));
        lpfr.Script(Endpoint::GetInvoice, Page(false));
        nextTry();
        EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 3u);
        ExpectInDoubt(id);
        EXPECT_EQ(doc->Lines().size(), 1u) << "the receipt stays on screen";

        nextTry();
        ExpectSignedOnce(id);
    }
    // The receipt paid once, signed once under id, stored, printed and
    // posted once, and no doubt left.
    void ExpectSignedOnce(const std::string& id) {
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(Creations().size(), 1u) << "never signed twice";
        EXPECT_EQ(lpfr.Logic().TotalCounter(), 1);
        EXPECT_EQ(StoredCount(), 1);
        EXPECT_EQ(Counter(), 1);
        EXPECT_EQ(CounterOnDisk(), 1);
        const std::u16string number = SignedNumber(id);
        ASSERT_FALSE(number.empty());
        EXPECT_EQ(Stored(1).GetInvoiceNo(), number);
        EXPECT_EQ(InvoiceNoOnDisk(1), number);
        EXPECT_NE(ByValue(Stored(1).processorTime), 0);
        EXPECT_EQ(polls, 1) << "posted once";
        EXPECT_EQ(docHost.printouts.size(), 1u);
        EXPECT_TRUE(doc->Finished());
        EXPECT_EQ(doc->Header().GetInvoiceNo(), number);
        EXPECT_EQ(RequestFileId(), sys::fromUtf8(id));
        EXPECT_EQ(client->PendingRequestId(), "");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "RequestRec.dat"));
    }
};

// A receipt of 270.97 signed with an unreadable answer; the fetch by its id
// brings another receipt's invoice, at once and at the next F9, and the
// true one only after that. Nothing of the foreign invoice is stored,
// counted, printed or posted, and the log names what differed.
class ForeignAnswerTest : public UnreadableAnswerTest {
protected:
    void PayThroughForeignAnswers(const processor_sim::SimAnswer& foreign, const std::string& differs) {
        lpfr.Script(Endpoint::CreateInvoice, Page(true));
        lpfr.Script(Endpoint::GetInvoice, {foreign});
        Enter(107, 3);    // 270.15
        Enter(105, 8.2);  // 0.82
        ASSERT_EQ(TotalCents(), 27097);
        Typing({{1, 300}});
        doc->Pay();
        ASSERT_EQ(Creations().size(), 1u);
        const std::string id = *Creations()[0].header("RequestId");
        EXPECT_TRUE(LoggedForeign(differs));
        ExpectInDoubt(id);

        lpfr.Script(Endpoint::GetInvoice, {foreign});
        lpfr.Script(Endpoint::GetInvoice, {foreign});
        doc->Pay();
        EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 3u);
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(LoggedForeign(differs));
        ExpectInDoubt(id);
        EXPECT_EQ(doc->Lines().size(), 2u) << "the receipt stays on screen";

        doc->Pay();
        ExpectSignedOnce(id);
        EXPECT_DOUBLE_EQ(ByValue(Stored(1).total), 270.97);
        const std::string file = testing_support::fileBytes(dir.path() / "TrRac01.dat");
        const std::u16string foreignNo = u"AAAA1111-AAAA1111-7";
        EXPECT_EQ(file.find(std::string(reinterpret_cast<const char*>(foreignNo.data()), foreignNo.size() * 2)),
                  std::string::npos) << "the foreign invoice number is nowhere in the receipt file";
    }
};

TEST_F(ForeignAnswerTest, AnotherRequestsInvoiceByItsHeaderIsNeverTaken) {
    PayThroughForeignAnswers(Foreign("someone-elses-id", "270.97", "ПП"), "zahtev someone-elses-id umesto ");
}

TEST_F(ForeignAnswerTest, AnotherTotalWithoutAHeaderIsNeverTaken) {
    PayThroughForeignAnswers(Foreign(nullptr, "45.50", "ПП"), "iznos 45.50 umesto 270.97");
}

TEST_F(ForeignAnswerTest, AnotherTransactionWithoutAHeaderIsNeverTaken) {
    PayThroughForeignAnswers(Foreign(nullptr, "270.97", "ПР"), "transakcija ПР umesto П");
}

TEST_F(UnreadableAnswerTest, TheReceiptStaysInDoubtUntilThePaymentReadsItsNumber) {
    PayThroughUnreadableAnswers(false);
}

TEST_F(UnreadableAnswerTest, TheReceiptStaysInDoubtUntilANewReceiptAfterARestartReadsItsNumber) {
    PayThroughUnreadableAnswers(true);
}

// The refund's own answer does not read, so it stays in doubt; the next F9
// (or the first new receipt after a restart) fetches it by id. It is then
// stored and printed, and its copy is signed once, as after a refund paid
// at once.
TEST_F(UnreadableAnswerTest, ARefundResolvedFromTheDoubtHasItsCopySignedOnce) {
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "resolved after a restart" : "resolved by the next F9");
        doc->NewReceipt(false);
        Sale8740();
        Typing({{1, 87.40}});
        doc->Pay();
        const int sale = StoredCount();
        const TROBHDR sold = Stored(sale);
        const size_t sent = Creations().size(), printed = docHost.printouts.size();
        // The refund of the paid sale, as the refund command makes it.
        doc->SetFinished(0);
        doc->Header().transaction = CTrobDoc::kRefund;
        Typing({{1, 87.40}}, u"10:123456789");
        lpfr.Script(Endpoint::CreateInvoice, Page(true));
        lpfr.Script(Endpoint::GetInvoice, Page(false));
        doc->Pay();
        ASSERT_EQ(Creations().size(), sent + 1);
        const std::string id = *Creations().back().header("RequestId");
        EXPECT_EQ(Counter(), sale) << "the refund is not counted yet";
        EXPECT_EQ(client->PendingRequestId(), id);

        if (restart) {
            RestartRegister();
            doc->NewReceipt(false);
        } else {
            doc->Pay();
        }
        const auto creations = Creations();
        ASSERT_EQ(creations.size(), sent + 2) << "the copy, once";
        const auto copy = Body(creations.back());
        EXPECT_EQ(copy.at("invoiceType").as_string(), "Copy");
        EXPECT_EQ(copy.at("transactionType").as_string(), "Refund");
        const std::u16string number = SignedNumber(id);
        ASSERT_FALSE(number.empty());
        EXPECT_EQ(copy.at("referentDocumentNumber").as_string(), sys::toUtf8(number));
        EXPECT_NE(number, sold.GetInvoiceNo());
        ASSERT_EQ(StoredCount(), sale + 1);
        EXPECT_EQ(Counter(), sale + 1);
        EXPECT_EQ(Stored(sale + 1).GetInvoiceNo(), number) << "the refund keeps its own number";
        EXPECT_EQ(InvoiceNoOnDisk(sale + 1), number);
        EXPECT_EQ(ByValue(Stored(sale + 1).total), -87.40);
        EXPECT_EQ(docHost.printouts.size(), printed + 2) << "the refund, then its copy";
        EXPECT_EQ(RequestFileId(), sys::fromUtf8(*creations.back().header("RequestId")));
        EXPECT_EQ(client->PendingRequestId(), "") << "the copy leaves no doubt behind";
        EXPECT_EQ(doc->Header().GetInvoiceNo(), number) << "the screen names the refund";
        EXPECT_TRUE(doc->Finished());

        doc->NewReceipt(false);
        doc->NewReceipt(false);
        EXPECT_EQ(Creations().size(), sent + 2) << "nothing more is signed";
    }
}

// A consumer-card receipt whose answer does not read: once the next F9 (or
// the first new receipt after a restart) fetches it by id, the card is
// charged in memory and its two slips print after the receipt, once, as
// when a card receipt is signed at once.
TEST_F(UnreadableAnswerTest, ACardReceiptResolvedFromTheDoubtChargesTheCardAndPrintsItsSlipsOnce) {
    conf.rec.printCardSlip = 1;
    conf.rec.cardPaymentSlot = 2;
    FileCardCustomer(7);
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "resolved after a restart" : "resolved by the next F9");
        ASSERT_TRUE(doc->Customers().FindByAccountingNo(7));
        doc->Customers().Rec().SetCardDebit(120);  // in memory only, as the slips left it
        doc->NewReceipt(false);
        doc->NewReceipt(false);
        docHost.printouts.clear();
        lpfr.Script(Endpoint::CreateInvoice, Page(true));
        lpfr.Script(Endpoint::GetInvoice, Page(false));
        Enter(102, 1);
        doc->Header().cardCustomer = 7;
        Typing({{2, 10}});
        doc->Pay();
        const std::string id = *Creations().back().header("RequestId");
        ASSERT_EQ(client->PendingRequestId(), id);
        ASSERT_TRUE(docHost.printouts.empty());

        if (restart) {
            RestartRegister();
            doc->NewReceipt(false);
        } else {
            doc->Pay();
        }
        const std::u16string number = SignedNumber(id);
        ASSERT_FALSE(number.empty());
        EXPECT_EQ(Stored(StoredCount()).GetInvoiceNo(), number);
        EXPECT_EQ(ByValue(Stored(StoredCount()).cardCustomer), 7);
        ASSERT_EQ(docHost.printouts.size(), 3u) << "the receipt and two slips";
        for (size_t copy : {1u, 2u}) {
            const auto has = [&](const std::u16string& text) {
                for (const auto& l : docHost.printouts[copy])
                    if (l.text == text)
                        return true;
                return false;
            };
            EXPECT_TRUE(has(PadLine(u"Račun:", number, 40))) << copy;
            EXPECT_TRUE(has(PadLine(u"Int. kartica:", u"10,00", 40))) << copy;
            EXPECT_TRUE(has(PadLine(u"Stanje kartice:", u"70,00", 40))) << "charged: 200 - 130";
            EXPECT_TRUE(has(u"____________________________________")) << copy;
        }
        EXPECT_EQ(doc->Customers().Rec().GetCardDebit(), 130) << "in memory, for the slip";

        doc->NewReceipt(false);
        doc->NewReceipt(false);
        EXPECT_EQ(docHost.printouts.size(), 3u) << "once";
        EXPECT_EQ(doc->Customers().Rec().GetCardDebit(), 130) << "charged once";
        CTrobKup again(dir.folder());
        ASSERT_TRUE(again.FindByAccountingNo(7));
        EXPECT_EQ(again.Rec().GetCardDebit(), 120) << "never written back";
    }
}

// At the next F9 a web server in front of the processor answers the fetch
// with a 404 page of its own. That says nothing of the invoice: the doubt
// stands until the processor itself answers, and the receipt is signed once.
TEST_F(UnreadableAnswerTest, AWebServers404ToTheFetchKeepsTheDoubtAndTheReceiptIsSignedOnce) {
    lpfr.Script(Endpoint::CreateInvoice, Page(true));
    lpfr.Script(Endpoint::GetInvoice, Page(false));
    Enter(102, 1);
    Typing({{1, 10}});
    doc->Pay();
    ASSERT_EQ(Creations().size(), 1u);
    const std::string id = *Creations()[0].header("RequestId");
    ExpectInDoubt(id);

    lpfr.Script(Endpoint::GetInvoice, NotFoundPage());
    doc->Pay();
    EXPECT_EQ(Count(lpfr.Requests(), Endpoint::GetInvoice), 2u);
    EXPECT_EQ(dialogs, 1) << "no payment while the receipt may be signed";
    EXPECT_EQ(Creations().size(), 1u);
    ExpectInDoubt(id, kEarlierUnknown);

    doc->Pay();
    ExpectSignedOnce(id);
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// A refund in doubt; a cache answers its fetch with the sale's invoice, of
// the same amount, with no RequestId header and no extension key: only the
// counter's text, ending in the sale's letters, tells it apart. It is not
// taken; the refund's own invoice is, once the processor itself answers.
TEST_F(UnreadableAnswerTest, ARefundInDoubtNeverTakesTheSalesInvoiceThatOnlyItsCounterTellsApart) {
    Sale8740();
    Typing({{1, 87.40}});
    doc->Pay();
    ASSERT_TRUE(doc->Finished());
    lpfr.Script(Endpoint::CreateInvoice, Page(true));
    lpfr.Script(Endpoint::GetInvoice, Page(false));
    doc->MakeRefund();
    ASSERT_EQ(doc->Header().transaction, CTrobDoc::kRefund);
    Typing({{1, 87.40}}, u"10:123456789");
    doc->Pay();
    const std::string id = *Creations().back().header("RequestId");
    ASSERT_EQ(client->PendingRequestId(), id);
    const auto sale = processor_sim::JsonAnswer(
        std::string(R"({"requestedBy":"AAAA1111","sdcDateTime":"2025-12-06T07:46:40.000+01:00",)") +
        R"("invoiceCounter":"7/7ПП","invoiceNumber":"AAAA1111-AAAA1111-7","signedBy":"AAAA1111",)"
        R"("encryptedInternalData":"e","journal":"x","totalAmount":87.40})");
    lpfr.Script(Endpoint::GetInvoice, {sale});
    lpfr.Script(Endpoint::GetInvoice, {sale});
    doc->Pay();
    EXPECT_EQ(Counter(), 1) << "the sale's invoice is not the refund's";
    EXPECT_NE(Stored(2).GetInvoiceNo(), u"AAAA1111-AAAA1111-7");
    EXPECT_EQ(client->PendingRequestId(), id);

    doc->Pay();
    EXPECT_EQ(Counter(), 2);
    EXPECT_EQ(Stored(2).GetInvoiceNo(), SignedNumber(id));
}

}  // namespace
}  // namespace doc_test

namespace doc_test {
namespace {

// The receipt in doubt (signed by the processor while the register had
// stopped waiting), the register restarted or not; the next F9 meets each
// form of answer to its fetch, then an F9 against the processor itself.
// The receipt ends signed once, stored once, posted once, printed once;
// until then it is never paid again nor left quietly unpaid.
struct FetchRow {
    const char* what;
    std::function<processor_sim::ScriptedAnswer()> answer;
};

std::vector<FetchRow> FetchRows() {
    using processor_sim::ScriptedAnswer;
    const auto plain = [](int status, std::string body, std::optional<std::string> type) {
        return [=] {
            ScriptedAnswer a;
            a.answer.status = status;
            a.answer.body = body;
            a.answer.contentType = type;
            return a;
        };
    };
    const auto error = [](int status, int code) {
        return [=] { return ScriptedAnswer{processor_sim::ErrorAnswer(status, "Greška", "requestId", code)}; };
    };
    return {
        {"the signed receipt", nullptr},
        {"a bare 404", plain(404, "", std::nullopt)},
        {"a 400 with the processor's body", error(400, 2805)},
        {"a 401 with the processor's body", error(401, 2210)},
        {"a 403 with the processor's body", error(403, 2210)},
        {"a 409 with the processor's body", error(409, 2805)},
        {"a 429 bare", plain(429, "", std::nullopt)},
        {"a 500 with the processor's body", error(500, 2805)},
        {"a 502 page", plain(502, "<html>Bad Gateway</html>", "text/html")},
        {"a 503 bare", plain(503, "", std::nullopt)},
        {"a 200 of garbage", plain(200, "not json", "application/json")},
        {"a 200 of {}", plain(200, "{}", "application/json")},
        {"a 200 empty", plain(200, "", "application/json")},
        {"a 200 html", plain(200, "<html></html>", "text/html")},
        {"a 200 cut short", plain(200, R"({"invoiceNumber":"AAAA1111-AAAA1111-7","totalAmount":10)", "application/json")},
        {"a timeout", [] {
             ScriptedAnswer a{processor_sim::JsonAnswer("{}")};
             a.delay = std::chrono::milliseconds(1500);
             return a;
         }},
        {"a connection ended early", [] {
             ScriptedAnswer a{processor_sim::JsonAnswer(R"({"invoiceNumber":"AAAA1111-AAAA1111-7"})")};
             a.delivery = ScriptedAnswer::Delivery::EndEarly;
             return a;
         }},
        {"another receipt's invoice", [] { return ScriptedAnswer{Foreign(nullptr, "99.00", "ПП")}; }},
    };
}

class DoubtFetchAnswerTest : public DoubtTest, public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(DoubtFetchAnswerTest, TheReceiptEndsSignedStoredAndPostedOnce) {
    const auto [row, restart] = GetParam();
    const FetchRow r = FetchRows()[static_cast<size_t>(row)];
    const std::string what = std::string(r.what) + (restart ? ", after a restart" : "");
    ASSERT_FALSE(client->PendingRequestId().empty());
    const std::string id = client->PendingRequestId();
    ASSERT_EQ(Creations().size(), 1u);
    if (restart) {
        doc.reset();
        RestartWithNothingShown();
        doc->NewReceipt(false);
    }
    host.shown.clear();
    docHost.printouts.clear();
    polls = 0;
    const int dialogsBefore = dialogs;
    if (r.answer) {
        const processor_sim::ScriptedAnswer a = r.answer();
        if (a.delay.count() > 0) {
            host.timeout = std::chrono::milliseconds(300);
            client->InitLpfr();
        }
        lpfr.Script(Endpoint::GetInvoice, a);
        doc->Pay();
        EXPECT_EQ(Creations().size(), 1u) << what << ": sent again while in doubt";
        EXPECT_EQ(dialogs, dialogsBefore) << what << ": paid again while in doubt";
        if (!doc->Finished()) {
            EXPECT_EQ(client->PendingRequestId(), id) << what << ": the doubt dropped";
            EXPECT_FALSE(Shown().empty()) << what << ": the sale left unpaid without a word";
            EXPECT_TRUE(std::filesystem::exists(dir.path() / "RequestRec.dat")) << what << ": the note dropped";
        }
        host.timeout = kHealthyCallTimeout;
        client->InitLpfr();
        host.shown.clear();
    }
    if (!doc->Finished())
        doc->Pay();
    EXPECT_TRUE(doc->Finished()) << what;
    EXPECT_EQ(Creations().size(), 1u) << what << ": signed twice";
    EXPECT_EQ(StoredCount(), 1) << what;
    EXPECT_EQ(Counter(), 1) << what;
    EXPECT_EQ(Stored(1).GetInvoiceNo(), doc->Header().GetInvoiceNo()) << what;
    EXPECT_FALSE(Stored(1).GetInvoiceNo().empty()) << what;
    EXPECT_EQ(docHost.printouts.size(), 1u) << what << ": printed";
    EXPECT_EQ(polls, 1) << what << ": posted";
    EXPECT_EQ(client->PendingRequestId(), "") << what;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "RequestRec.dat")) << what;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "RequestPending.dat")) << what;
    // The next sale goes as any other.
    doc->NewReceipt(false);
    ASSERT_TRUE(doc->AddGoods(102, 1, 0, false));
    doc->Pay();
    EXPECT_TRUE(doc->Finished()) << what << ": the next sale";
    EXPECT_EQ(Creations().size(), 2u) << what;
    EXPECT_EQ(Counter(), 2) << what;
}

INSTANTIATE_TEST_SUITE_P(Answers, DoubtFetchAnswerTest,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(FetchRows().size())),
                                            ::testing::Bool()));

}  // namespace
}  // namespace doc_test
