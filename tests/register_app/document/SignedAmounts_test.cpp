// Receipts signed by the simulated processor, then stored and posted in the
// accounting database as the upload stores them: every posted total, VAT base
// and tax, and the register report built from them, is what was signed, to
// the cent.
#include <cmath>
#include <map>
#include <random>

#include "accounting_db/CPopdv.h"
#include "accounting_db/Premises.h"
#include "accounting_db/CRobaSet.h"
#include "accounting_db/CTrobRacSet.h"
#include "accounting_db/TrobRacVat.h"
#include "register_app/document/PaymentLogic.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ByValue.h"

#include <cpprest/json.h>  // last: it defines U

namespace doc_test {
namespace {

using web::json::value;

// Rounding to whole cents removes the binary error before amounts are compared: 0.29 * 100 gives
// 28.999999999999996, which a plain cast would cut to 28 but llround makes 29.
int64_t Cents(double amount) { return std::llround(amount * 100); }

// What the processor signed for one receipt, in cents.
struct Signed {
    int64_t total = 0;
    // Gross includes the tax, so the base of a label is gross minus tax: 1200 gross at 20 % holds
    // 200 tax and leaves 1000.
    std::map<std::string, int64_t> gross, tax;  // by label
};

class SignedAmountsTest : public DocTest {
protected:
    // Builds the same three articles on both sides, in the accounting database and in the
    // register's goods file. The premises record is saved first, then year.location is set,
    // because the tax rates and goods are all created at that location.
    SignedAmountsTest() {
        conf.rec.registerNo = 1;
        conf.rec.paymentType[1] = 1;  // cash
        // Stands in for the payment step. Cash() is read before SetSlot changes the slots, and
        // Taken receives that earlier value.
        docHost.payment = [](doc::PaymentLogic& p) {
            p.Init();
            const double cash = p.Cash();
            p.SetSlot(1, p.amount);  // paid in cash, exactly
            p.Taken(cash);
            return p.PayEnabled();
        };
        docHost.cashier = doc::Cashier{3, u"Petar"};
        // These are globals shared with other tests. The saved values are member initialisers, so
        // they are taken before this body runs, and the destructor puts them back.
        PriceDecimals = 2;
        QuantityDecimals = 3;
        {
            CObjMnp premises(MLib::MPath(year.db.YearFolder()), 1);
            premises.GoTo(1);
            premises.Record().maxRegisterNumber = 1;
            premises.Save();
            year.db.Context().SetCompanyAndPremises(1, 1);
            year.location = year.Premises(1);
        }
        // The accounting groups of the processor's labels Ђ 20 %, Е 10 %, А 0 %.
        const int dj = testing_support::AddTaxRate(year.location, {kLabelDj, 20, 0, "PDV"});
        const int e = testing_support::AddTaxRate(year.location, {kLabelE, 10, 1, "PDV niza"});
        const int a = testing_support::AddTaxRate(year.location, {kLabelA, 0, 2, "Bez PDV"});
        CRobaSet goods(year.location);
        CTrobRb file(dir.folder());
        // The order fixes what an index into articles means: 0 is Ђ, 1 is Е, 2 is А. The stock of
        // 1e6 cannot run out, as 60 receipts of at most 4 lines of at most 20 units sell 4800.
        for (auto [tax, label] : {std::pair{dj, kLabelDj}, {e, kLabelE}, {a, kLabelA}}) {
            const int article = testing_support::AddArticle(goods, {.code = "A", .tax = tax, .price = 1, .stock = 1e6});
            file.Clear();
            RbRecord& r = file.Rec();
            // The accounting number ties the register's record to the posted article. The code is
            // made from it, so it differs per article here, while all three share "A" in the
            // accounting goods.
            r.SetAccountingNo(article);
            r.SetCode(u"9" + sys::fromUtf8(std::to_string(article)));
            r.SetName(u"Artikal");
            r.SetUnit(u"kom");
            r.SetPrice(1);
            r.SetTaxLabel(label);
            file.Save();
            articles.push_back(article);
        }
    }
    ~SignedAmountsTest() override {
        PriceDecimals = savedPrice;
        QuantityDecimals = savedQuantity;
    }

    // The signed answer of the receipt just paid, by its request id.
    Signed LastSigned() {
        const auto created = Sent(processor_sim::Endpoint::CreateInvoice);
        const auto& request = created.back();
        const std::string id = request.header("RequestId").value_or("");
        // Asks the simulator's logic directly, with a header lookup that finds nothing, for the
        // invoice stored under the request id.
        const auto answer = lpfr.Logic().Handle("GET", "/api/v3/invoices/" + id, "",
                                                [](const std::string&) { return std::nullopt; });
        EXPECT_EQ(answer.status, 200) << answer.body;
        const value result = value::parse(answer.body);
        Signed s;
        s.total = Cents(result.at("totalAmount").as_double());
        const value body = value::parse(request.body);
        // Gross per label is summed from the request's items, as several lines can share a label;
        // only the first label of an item is counted. The parsed values are kept in named
        // variables because as_array returns a reference into them.
        for (const auto& item : body.at("items").as_array())
            s.gross[item.at("labels").as_array().at(0).as_string()] += Cents(item.at("totalAmount").as_double());
        for (const auto& t : result.at("taxItems").as_array())
            s.tax[t.at("label").as_string()] = Cents(t.at("amount").as_double());
        return s;
    }

    testing_support::GoodsYear year;
    std::vector<int> articles;
    int savedPrice = PriceDecimals, savedQuantity = QuantityDecimals;
};

TEST_F(SignedAmountsTest, PostedAndReportedAmountsAreTheSignedOnes) {
    // Prices 0.01-1000.00; quantities of halves, where the binary product
    // most often misses the half cent, and any three decimals.
    std::mt19937 random(34011);
    std::uniform_int_distribution<int> priceCents(1, 100000), lineCount(1, 4), article(0, 2), thousandths(1, 20000);
    const double halves[] = {0.5, 1.5, 2.5};
    std::vector<Signed> signedReceipts;
    for (int k = 0; k < 60; ++k) {
        const int n = lineCount(random);
        for (int i = 0; i < n; ++i) {
            // Three draws in four take a half quantity. With an odd price in cents the product
            // then lands exactly on half a cent, as 1.5 * 0.03 = 0.045, where rounding differences
            // show.
            const double quantity = random() % 4 ? halves[random() % 3] : thousandths(random) / 1000.0;
            Enter(articles[static_cast<size_t>(article(random))], quantity, false, priceCents(random) / 100.0);
        }
        doc->Pay();
        std::string shown;
        for (const auto& m : host.shown)
            shown += sys::toUtf8(m.line) + "\n";
        ASSERT_TRUE(doc->Finished()) << "receipt " << k << ": " << shown;
        signedReceipts.push_back(LastSigned());
        // The comparison has to come before NewReceipt, which replaces the receipt on screen.
        ASSERT_EQ(TotalCents(), signedReceipts.back().total) << "the register's own total, receipt " << k;
        doc->NewReceipt(false);
    }

    // Stored and posted as the upload does, each from the register's file.
    const int count = Counter();
    // Equal counts make register record n the receipt at index n - 1 of signedReceipts, which the
    // loop below relies on.
    ASSERT_EQ(count, static_cast<int>(signedReceipts.size()));
    const int64_t from = 0, to = INT64_MAX;
    Signed sum;
    int mismatches = 0;
    for (int n = 1; n <= count; ++n) {
        const TROBHDR header = Stored(n);
        const std::vector<TROBROP> lines = Receipts().Lines(n);
        CTrobRacSet set(year.location, true);
        const int stored = set.StoreReceipt(header, lines);
        const Signed& s = signedReceipts[static_cast<size_t>(n - 1)];

        set.LoadDocument(stored);  // the total recomputed from the posted items
        // Stays zero when a receipt has no VAT item. One with only the 0 % label А expects four
        // zeros as well, so the comparison still holds.
        int64_t vat[4] = {};
        CPopdvLink items(year.location, receipt_vat::kOwnerKind, 1);
        items.Load(stored);
        if (!items.Lines().empty()) {
            const POPDV& item = items.Lines()[0].item;
            const double amounts[4] = {item.amount1, item.amount2, item.amount3, item.amount4};
            for (int i = 0; i < 4; ++i)
                vat[i] = Cents(amounts[i]);
        }
        // The order matches amount1 to amount4: base and tax of Ђ, then base and tax of Е.
        // contains guards the lookups because at throws for a label the receipt lacks.
        const int64_t want[4] = {s.gross.contains("Ђ") ? s.gross.at("Ђ") - s.tax.at("Ђ") : 0,
                                 s.tax.contains("Ђ") ? s.tax.at("Ђ") : 0,
                                 s.gross.contains("Е") ? s.gross.at("Е") - s.tax.at("Е") : 0,
                                 s.tax.contains("Е") ? s.tax.at("Е") : 0};
        const bool same = Cents(set.Header().total) == s.total && std::equal(vat, vat + 4, want);
        // Counted besides the expectation, so the run goes on through all receipts and ends with
        // how many differ.
        mismatches += !same;
        EXPECT_TRUE(same) << "receipt " << n << ": posted " << set.Header().total << ", signed " << s.total
                          << "; VAT item " << vat[0] << " " << vat[1] << " " << vat[2] << " " << vat[3]
                          << ", signed " << want[0] << " " << want[1] << " " << want[2] << " " << want[3];
        sum.total += s.total;
        for (const auto& [label, cents] : s.gross)
            sum.gross[label] += cents;
        for (const auto& [label, cents] : s.tax)
            sum.tax[label] += cents;
    }
    EXPECT_EQ(mismatches, 0) << "of " << count << " receipts";

    // Opened after the last posting, with a range from 0 to INT64_MAX, so the report takes in
    // every receipt just stored.
    CTrobRacSet set(year.location, false);
    const auto report = set.RegisterReport(from, to);
    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].size(), 1u);
    const RegisterReportGroup& sales = report[0][0].groups[0];
    EXPECT_EQ(sales.count, count);
    EXPECT_EQ(Cents(sales.total), sum.total);
    EXPECT_EQ(Cents(sales.payments[1]), sum.total) << "paid in cash, no change";
    // The sums are of all receipts, with Ђ in the 0 fields and Е in the 1 fields. А enters the
    // total but adds no tax. Indexing with [] yields 0 for a label that never occurred.
    EXPECT_EQ(Cents(sales.tax0), sum.tax["Ђ"]);
    EXPECT_EQ(Cents(sales.base0), sum.gross["Ђ"] - sum.tax["Ђ"]);
    EXPECT_EQ(Cents(sales.tax1), sum.tax["Е"]);
    EXPECT_EQ(Cents(sales.base1), sum.gross["Е"] - sum.tax["Е"]);
    EXPECT_EQ(Cents(sales.taxes), sum.tax["Ђ"] + sum.tax["Е"]);
}

}  // namespace
}  // namespace doc_test
