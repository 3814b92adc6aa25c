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
#include "register_app/document/CardDepositHooks.h"
#include "register_app/document/PayHooks.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/PostedReceiptHooks.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/register_app/document/PrintingView.h"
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

constexpr int64_t kNow = 1765000000;
constexpr int64_t kSigned = 1773566430;
constexpr int32_t kCard = 7;
const std::u16string kChangeLine = u"Повраћај:" + std::u16string(26, u' ') + u"12,60";

std::string HeaderBytes(const TROBHDR& h) { return std::string(reinterpret_cast<const char*>(&h), sizeof h); }

std::vector<std::u16string> Texts(const std::vector<PrintLine>& printout) {
    std::vector<std::u16string> out;
    for (const auto& l : printout)
        out.push_back(l.text);
    return out;
}

bool HasLine(const std::vector<PrintLine>& printout, const std::u16string& text) {
    for (const auto& l : printout)
        if (l.text == text)
            return true;
    return false;
}

class CardCopyTest : public DocTest {
protected:
    CardCopyTest() {
        doc->RemoveView(&view);
        doc->AddView(&printer);
        conf.rec.paymentType[1] = 1;  // cash
        conf.rec.paymentType[3] = 3;  // cheque
        conf.rec.consumerCards = 1;
        conf.rec.printCardSlip = 1;
        conf.rec.cardPaymentSlot = 2;
        KupRecord& r = doc->customers->Rec();
        doc->customers->Clear();
        r.SetAccountingNo(kCard);
        r.SetCode(u"K7");
        r.SetName(u"Ana");
        r.SetCardDebit(120);
        r.SetCardCredit(200);
        r.SetCardLimit(1000);
        doc->customers->Save();
        doc->customers->Clear();
    }

    // The receipt files as they are on disk.
    std::string Files() const {
        std::string bytes;
        for (const char* name : {"TrRac", "TrRop"})
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                if (e.path().filename().string().starts_with(name))
                    bytes += e.path().filename().string() + ":" + testing_support::fileBytes(e.path());
        return bytes;
    }
    TROBHDR Stored(int n) {
        TROBHDR h;
        doc->hdrSet.ReadRecord(&h, n);
        return h;
    }
    double Credit() {
        CTrobKup& c = *doc->customers;
        if (c.Rec().GetAccountingNo() != kCard)
            c.FindByAccountingNo(kCard);
        return c.Rec().GetCardCredit();
    }
    std::vector<processor_sim::CapturedRequest> Sent(Endpoint endpoint) const {
        std::vector<processor_sim::CapturedRequest> out;
        for (const auto& r : lpfr.Requests())
            if (processor_sim::EndpointOf(r.method, r.target) == endpoint)
                out.push_back(r);
        return out;
    }
    static web::json::value Body(const processor_sim::CapturedRequest& r) {
        return web::json::value::parse(r.body);
    }
    std::u16string RequestFileId() const {
        const std::string bytes = testing_support::fileBytes(dir.path() / "Request.dat");
        std::u16string id;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const char16_t u = char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
            if (!u)
                break;
            id += u;
        }
        return id;
    }
    // 87.40 paid with 100.00 cash: 12.60 change.
    void PaySaleWithChange() {
        Enter(102, 8);
        Enter(106, 37);
        cashTyped = 100;
        doc->Pay();
        ASSERT_EQ(doc->finished, 1);
    }
    // A receipt past the counter, as a refused payment leaves it.
    void StoreUnsigned() {
        doc->NewReceipt(false);
        Enter(104, 1);
        doc->Header().issueTime = kNow;
        doc->hdrSet.Write();
        ASSERT_GT(doc->hdrSet.GetRecordCount(), doc->hdrSet.GetReceiptCounter());
    }
    // A stored Normal sale as the receipt search hands it on.
    static doc::PickedReceipt StoredSale() {
        doc::PickedReceipt p;
        TROBHDR& h = p.header;
        h.registerNo = 2;
        h.issueTime = kSigned - 30;
        h.processorTime = kSigned;
        h.SetInvoiceNo(u"AAAA-BBBB-17");
        h.SetBuyerOptional(u"30:ugovor");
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

    PrintingView printer;
    testing_support::ScriptedPresenter presenter;
    sys::ScopedClock clock{[] { return kNow; }};
    doc::ScopedCashierSource cashier{[] { return doc::Cashier{3, u"Петар"}; }};
    int polls = 0;
    doc::ScopedLinkPoll poll{[this] { ++polls; }};
    double cashTyped = 0;
    doc::ScopedPaymentDialogRunner payment{[this](doc::PaymentLogic& p) {
        p.Init();
        const double cash = p.Cash();
        p.SetSlot(1, cashTyped);
        p.Taken(cash);
        p.CommitBuyer();
        return p.PayEnabled();
    }};
    // The card dialog: it finds the customer it hands back, as the real one does.
    std::vector<int32_t> cardAsked;
    std::optional<doc::CardDeposit> cardAnswer;
    doc::ScopedCardDepositRunner cardRunner{[this](CTrobKup& customers, int32_t shown) {
        cardAsked.push_back(shown);
        if (cardAnswer && cardAnswer->customer && customers.Rec().GetAccountingNo() != cardAnswer->customer)
            customers.FindByAccountingNo(cardAnswer->customer);
        return cardAnswer;
    }};
    std::vector<CRacFilter> searched;
    std::optional<doc::PickedReceipt> picked;
    doc::ScopedPostedReceiptRunner search{[this](const CRacFilter& f) {
        searched.push_back(f);
        return picked;
    }};
    bool databaseUp = true;
    doc::ScopedDatabaseCheck database{[this] { return databaseUp; }};
    std::vector<std::u16string> reports;
    sys::ScopedErrorReporter reporter{[this](const std::u16string& text) { reports.push_back(text); }};
};

// ---- card deposits --------------------------------------------------------

TEST_F(CardCopyTest, ADepositIsStampedCountedCreditedAndItsSlipPrintedTwice) {
    for (bool training : {false, true}) {
        SCOPED_TRACE(training ? "in training mode" : "normal mode");
        conf.training = training;
        doc->NewReceipt(false);
        printer.printouts.clear();
        const double credit = Credit();
        const std::string screen = HeaderBytes(doc->Header());
        cardAnswer = doc::CardDeposit{kCard, 500, 0};
        doc->DepositToCard();

        const int n = doc->hdrSet.GetRecordCount();
        ASSERT_GE(n, 1);
        EXPECT_EQ(doc->hdrSet.GetReceiptCounter(), n);
        const TROBHDR d = Stored(n);
        EXPECT_EQ(ByValue(d.lineCount), 0);
        EXPECT_EQ(ByValue(d.total), 0);
        EXPECT_EQ(ByValue(d.payments[3]), 500);
        EXPECT_EQ(d.SumPayments(true), 500);
        EXPECT_EQ(ByValue(d.issueTime), kNow);
        EXPECT_EQ(ByValue(d.registerNo), conf.rec.registerNo);
        EXPECT_EQ(ByValue(d.cashier), 3);
        EXPECT_EQ(ByValue(d.cardCustomer), kCard);
        EXPECT_EQ(ByValue(d.kind), 0) << "a deposit is a real one";
        EXPECT_EQ(ByValue(d.processorTime), 0);

        EXPECT_EQ(Credit(), credit + 500) << "in memory";
        ASSERT_EQ(printer.printouts.size(), 2u);
        EXPECT_EQ(Texts(printer.printouts[0]), Texts(printer.printouts[1]));
        // Debit 120 against the credit now: the card stands at credit + 500 - 120.
        const auto amount = [](double v) { return sys::fromUtf8(MLib::FormatDecimalPrintf("%.2f", v)); };
        EXPECT_TRUE(HasLine(printer.printouts[0], PadLine(u"Stanje kartice:", amount(credit + 380), 40)));
        EXPECT_TRUE(HasLine(printer.printouts[0], PadLine(u"Kupovina do:", amount(credit + 1380), 40)));
        EXPECT_TRUE(Sent(Endpoint::CreateInvoice).empty()) << "never signed";
        EXPECT_TRUE(doc->IsEmpty());
        EXPECT_EQ(HeaderBytes(doc->Header()), screen);
    }
    conf.training = 0;
    CTrobKup again(dir.folder());
    ASSERT_TRUE(again.FindByAccountingNo(kCard));
    EXPECT_EQ(again.Rec().GetCardCredit(), 200) << "never written back";
}

}  // namespace
}  // namespace doc_test
