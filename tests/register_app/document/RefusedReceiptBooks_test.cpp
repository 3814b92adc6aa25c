// A receipt the processor refuses, paid through the document against the
// simulated processor while the accounting link runs: a refund keeps the
// sale's number and time, a receipt made from a proforma the proforma's, so
// the refused one's stored header carries a number and a time all the same.
// Nothing of it may reach the books or the financial status until the
// processor signs it, and then it goes up once.
#include <functional>
#include <vector>

#include "tests/register_app/link/LinkFixture.h"  // first: the processor's headers define U

#include "accounting_db/CRobaSet.h"
#include "accounting_db/CTrobRacSet.h"
#include "accounting_db/Premises.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/link/CReplication.h"
#include "register_app/link/LinkFiles.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"

namespace doc_test {
namespace {

using processor_sim::Endpoint;

constexpr int kYear = 2024;

class RefusedBooksTest : public DocTest {
protected:
    RefusedBooksTest() {
        PriceDecimals = 2;
        QuantityDecimals = 3;
        MLib::CVerInfo::ResetCache();
        year.Open();
        const int company = year.AddCompany({.name = "Prodavnica"});
        const int premises = year.AddPremises(company, {.name = "Objekat 1"});
        books = DataLocation::FromFolder(year.YearFolder(), company, premises);
        books.CreateFolder();
        {
            CObjMnp file(MLib::MPath(year.YearFolder()), company);
            file.GoTo(premises);
            file.Record().maxRegisterNumber = 1;
            file.Save();
        }
        year.Context().SetCompanyAndPremises(company, premises);
        const int tax = testing_support::AddTaxRate(books, {kLabelDj, 20, 0, "PDV"});
        {
            CRobaSet goods(books);
            article = testing_support::AddArticle(goods, {.code = "501", .name = "Artikal", .tax = tax,
                                                          .price = 10, .stock = 1000});
        }
        FileGoods({article, u"501", u"Artikal", u"kom", 10, kLabelDj});
        conf.rec.registerNo = 1;
        conf.rec.companyId = company;
        conf.rec.premisesId = premises;
        conf.SetAccountingPath(year.YearFolder());
        conf.businessYear = kYear;
        link = std::make_unique<repl::CReplication>(conf);
        EXPECT_TRUE(link->Start());
        EXPECT_EQ(link->enabled, 1);
        conf.rec.paymentType[1] = 1;  // cash, after the premises' own payment types
        docHost.payment = [](doc::PaymentLogic& p) {
            p.Init();
            const double cash = p.Cash();
            p.SetSlot(1, p.amount);
            p.Taken(cash);
            return p.PayEnabled();
        };
        docHost.cashier = doc::Cashier{3, u"Petar"};
        docHost.poll = [this] { link->Poll(); };
    }
    ~RefusedBooksTest() override {
        PriceDecimals = savedPrice;
        QuantityDecimals = savedQuantity;
        MLib::CVerInfo::ResetCache();
    }

    // The receipts posted in the books, in order.
    std::vector<TROBHDR> Books() {
        CTrobRacSet stored(books, false);
        std::vector<TROBHDR> out;
        for (int n = 1; n <= stored.GetRecordCount(); ++n) {
            TROBHDR h;
            if (stored.Files().ReadHeader(n, h) && !h.IsEmpty())
                out.push_back(h);
        }
        return out;
    }
    int Sent() { return repl::ReadCounter(dir.folder(), repl::kRepToFile); }
    // The int at +292 of record n as "TrRac01.dat" holds it.
    int32_t MarkOnDisk(int n) const {
        return testing_support::valueAt<int32_t>(testing_support::fileBytes(dir.path() / "TrRac01.dat"),
                                                 16 + size_t(n - 1) * sizeof(TROBHDR) + offsetof(TROBHDR, sourceRecord));
    }

    // Pays a receipt of firstKind, signed and posted, and makes it into the
    // one the processor refuses with make, as the cashier's command does;
    // then a new receipt and the link timer's poll, then the refused one
    // paid again and signed.
    void RefusedThenSigned(int16_t firstKind, const std::function<void(CTrobDoc&)>& make, int16_t kind,
                           int16_t transaction, double total) {
        // Cash of the signed normal receipts, as the financial status sums it.
        const auto cash = [this] {
            double out[8];
            doc->SumPaymentsSince(out, 1);
            return out[1];
        };
        Enter(article, 2);
        doc->Header().kind = firstKind;
        doc->Pay();
        ASSERT_TRUE(doc->Finished());
        const TROBHDR first = Stored(StoredCount());
        ASSERT_EQ(Books().size(), 1u) << "the signed one went up";
        const double cashSigned = cash();

        make(*doc);
        ASSERT_EQ(doc->Header().GetInvoiceNo(), first.GetInvoiceNo()) << "it refers to the signed one";
        lpfr.Script(Endpoint::CreateInvoice,
                    {processor_sim::ErrorAnswer(400, "Bad Request", "referentDocumentNumber", 2805)});
        doc->Pay();
        ASSERT_FALSE(doc->Finished());
        ASSERT_EQ(StoredCount(), 2);
        ASSERT_EQ(Counter(), 1);
        EXPECT_EQ(Stored(2).GetInvoiceNo(), first.GetInvoiceNo()) << "kept for the next try";
        EXPECT_EQ(MarkOnDisk(2), TROBHDR::kStoredUnsigned);
        EXPECT_EQ(cash(), cashSigned) << "not in the financial status";

        doc->NewReceipt(false);
        link->Poll();
        EXPECT_EQ(Counter(), 1) << "never counted as signed";
        EXPECT_EQ(Sent(), 1);
        EXPECT_EQ(Books().size(), 1u) << "nothing of it in the books";
        EXPECT_EQ(doc->RecordOnScreen(), 2) << "offered again, unsigned";
        EXPECT_FALSE(doc->Finished());

        doc->Pay();
        ASSERT_TRUE(doc->Finished());
        EXPECT_EQ(StoredCount(), 2) << "paid in place";
        EXPECT_EQ(Counter(), 2);
        EXPECT_EQ(MarkOnDisk(2), 0);
        EXPECT_EQ(cash(), cashSigned + total);
        const TROBHDR own = Stored(2);
        EXPECT_NE(own.GetInvoiceNo(), first.GetInvoiceNo()) << "its own number";
        doc->NewReceipt(false);
        doc->NewReceipt(false);
        link->Poll();
        const std::vector<TROBHDR> booked = Books();
        ASSERT_EQ(booked.size(), 2u) << "posted once";
        const TROBHDR& last = booked.back();
        EXPECT_EQ(last.GetInvoiceNo(), own.GetInvoiceNo());
        EXPECT_EQ(ByValue(last.kind), kind);
        EXPECT_EQ(ByValue(last.transaction), transaction);
        EXPECT_EQ(ByValue(last.total), total);
        EXPECT_EQ(ByValue(last.sourceRecord), 2) << "the upload's own record number";
        EXPECT_EQ(Sent(), 2);
    }

    MLib::ScopedVersionSource version{[](std::u16string_view key) {
        return key == u"ProductVersion" ? std::u16string(u"2.0.0.0") : std::u16string();
    }};
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
    testing_support::AcctDbYear year{kYear};
    link_test::RecordingHost linkHost;
    DataLocation books;
    int article = 0;
    std::unique_ptr<repl::CReplication> link;
    int savedPrice = PriceDecimals, savedQuantity = QuantityDecimals;
};

// The processor refuses the refund (its reference, say): the refused
// header holds the sale's number and time.
TEST_F(RefusedBooksTest, ARefusedRefundIsNeverBookedAndGoesUpOnceWhenSigned) {
    RefusedThenSigned(0, [](CTrobDoc& d) { d.MakeRefund(); }, 0, CTrobDoc::kRefund, -20);
}

// The proforma made a normal receipt, refused: the header holds the
// proforma's number and time.
TEST_F(RefusedBooksTest, ARefusedReceiptFromAProformaIsNeverBookedAndGoesUpOnceWhenSigned) {
    RefusedThenSigned(CTrobDoc::kKindProforma, [](CTrobDoc& d) { d.ToggleProforma(); }, 0, 0, 20);
}

// The accounting side asks for a repair copy of the register's receipt
// files and restores from it while a refused refund waits past the counter:
// the refund is still unsigned, never counted nor posted.
TEST_F(RefusedBooksTest, ARefusedRefundStaysUncountedThroughARepairCopyAndRestore) {
    Enter(article, 2);
    doc->Pay();
    ASSERT_TRUE(doc->Finished());
    doc->MakeRefund();
    lpfr.Script(Endpoint::CreateInvoice,
                {processor_sim::ErrorAnswer(400, "Bad Request", "referentDocumentNumber", 2805)});
    doc->Pay();
    ASSERT_FALSE(doc->Finished());
    ASSERT_EQ(Counter(), 1);
    ASSERT_EQ(MarkOnDisk(2), TROBHDR::kStoredUnsigned);

    ASSERT_TRUE(link->CopyToRepair());
    ASSERT_TRUE(link->RestoreFromRepair());
    link->Poll();
    EXPECT_EQ(Counter(), 1) << "never counted as signed";
    EXPECT_EQ(Books().size(), 1u) << "nothing of the refund in the books";
    EXPECT_EQ(Sent(), 1);
    doc->NewReceipt(false);
    EXPECT_EQ(doc->RecordOnScreen(), 2) << "offered again, unsigned";
}

}  // namespace
}  // namespace doc_test
