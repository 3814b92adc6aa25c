#include "accounting_db/CNivelSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/mlib/CTime.h"
#include "foundation/mlib/DTime.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/accounting_db/ReceiptPostingFixture.h"
#include "tests/support/ByValue.h"

namespace {

// The apple's stock card: 20 delivered at 100.00, then 10 at 104.00, and its
// price edited by hand to 98.00 since. A package of ten apples sells at ten
// times the apple's price, 980.00, and has no card of its own.
class NivelSetTest : public PostingTest {
protected:
    void SetUp() override {
        PostingTest::SetUp();
        CRobaSet goods(year.location);
        const int32_t day = MLib::DTime(MLib::CTime(kSigned)).GetValue();
        firstDelivery = testing_support::PostTurnover(goods, {{apple, 20, 100.00}}, 2, day - 2 * 86400);
        secondDelivery = testing_support::PostTurnover(goods, {{apple, 10, 104.00}}, 2, day - 86400);
        goods.GoToPremisesRecord(apple);
        goods.Record().o.price = 98.00;
        goods.Write();
        ROBAREC base;
        goods.ReadByPremises(base, apple);
        package = AddArticle(goods, {.code = "11", .name = "Jabuke 10", .tax = 1,
                                     .baseMaster = base.o.master, .packageCount = 10});
    }

    uint32_t firstDelivery = 0, secondDelivery = 0;
    int package = 0;
};

// The level a line is compared with is the stock card of the line's own
// article up to the turnover before the line's.
TEST_F(NivelSetTest, LinesAgainstTheStockCardBeforeThem) {
    struct Case {
        const char* what;
        int16_t kind;
        int article;
        double quantity, price;
        uint32_t turnoverNo;
        double wantQuantity, oldValue, newValue;
    } cases[] = {
        {"the level where the card stood before the line", NIVEL::kRegisterReceipt, apple, 3, 110.00,
         firstDelivery + 1, 3, 300.00, 330.00},
        {"after the second delivery", NIVEL::kRegisterReceipt, apple, 3, 110.00, secondDelivery + 1, 3, 312.00,
         330.00},
        {"turnover number 1: nothing before it, the goods' own price", NIVEL::kRegisterReceipt, apple, 3, 110.00, 1, 3,
         294.00, 330.00},
        {"a calculation revalues the whole stock before it", NIVEL::kCalculation, apple, 3, 120.00,
         secondDelivery + 1, 30, 3120.00, 3600.00},
        {"a calculation after the first delivery", NIVEL::kCalculation, apple, 3, 120.00, firstDelivery + 1, 20,
         2000.00, 2400.00},
        {"a package compares with its own selling price", NIVEL::kRegisterReceipt, package, 2, 1000.00,
         secondDelivery + 1, 2, 1960.00, 2000.00},
        {"a package sold at its own price", NIVEL::kRegisterReceipt, package, 2, 980.00, secondDelivery + 1, 2, 0, 0},
    };
    for (const Case& c : cases) {
        CRop source(year.location);
        testing_support::StageLines(source, {{c.article, c.quantity, c.price}});
        source.GoToLine(1);
        source.Line().taxRate = 20.0f;
        source.Line().turnoverNo = c.turnoverNo;
        source.WriteLine(false);
        CAutoNivelSet nivel(year.location);
        nivel.SetSource(0, MLib::DTime(MLib::CTime(kSigned)), c.kind, 77);
        nivel.BuildLines(source);
        const NIVEL& h = nivel.Header();
        const double difference = c.newValue - c.oldValue;
        EXPECT_DOUBLE_EQ(ByValue(h.oldValue), c.oldValue) << c.what;
        EXPECT_DOUBLE_EQ(ByValue(h.newValue), c.newValue) << c.what;
        EXPECT_NEAR(ByValue(h.difference), difference, 1e-9) << c.what;
        EXPECT_NEAR(ByValue(h.taxContained), difference / 6, 0.005) << c.what;  // 20 % inside the prices
        if (difference == 0) {
            EXPECT_EQ(nivel.Turnover().GetLineCount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(nivel.Turnover().GetLineCount(), 1) << c.what;
        const ROP& line = nivel.Turnover().LineAt(1);
        EXPECT_EQ(ByValue(line.article), c.article) << c.what;
        EXPECT_DOUBLE_EQ(ByValue(line.quantity), c.wantQuantity) << c.what;
        EXPECT_DOUBLE_EQ(nivel_line::OldPrice(line), c.oldValue / c.wantQuantity) << c.what;
        EXPECT_NEAR(nivel_line::PriceDifference(line), difference / c.wantQuantity, 1e-9) << c.what;
    }
}

// A receipt's package line above its level: the document values it per
// package, and the base's stock card counts the change once, in its own
// units (2 packages, 20.00 each above 980.00).
TEST_F(NivelSetTest, APostedPackageLineAdjustsItsBaseOnce) {
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    const int n = Store({.invoice = u"PKG", .lines = {{package, 2, 1000.00}}});
    CNivelSet nivel(year.location, false);
    const auto& docs = nivel.ListByDate(0, INT32_MAX);
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(ByValue(docs[0].header.sourceNo), n);
    EXPECT_DOUBLE_EQ(ByValue(docs[0].header.oldValue), 1960.00);
    EXPECT_DOUBLE_EQ(ByValue(docs[0].header.difference), 40.00);

    CRop rop(year.location);
    CRobaSet goods(year.location);
    CRopUI card;
    card.Compute(rop, goods, apple, UINT32_MAX, MLib::DTime(), MLib::DTime());
    EXPECT_DOUBLE_EQ(card.quantityOut, 20);
    EXPECT_DOUBLE_EQ(card.valueOut, 2000.00);
    EXPECT_DOUBLE_EQ(card.valueAdjusted, 40.00);
    EXPECT_DOUBLE_EQ(Stock(apple), 30 - 20 + 50);
}

// The set lists the file of its variant: its documents in record order, or
// collected into a list of several premises in date order, a document after
// those of its date already there.
TEST_F(NivelSetTest, ListsInRecordOrderAndCollectsInDateOrder) {
    const auto post = [&](int variant, int days, int32_t source) {
        CRop lines(year.location);
        testing_support::StageLines(lines, {{apple, 1, 110.00}});
        CAutoNivelSet nivel(year.location);
        nivel.SetVariant(variant);
        nivel.SetSource(0, MLib::DTime(MLib::CTime(kSigned + days * 86400)), NIVEL::kInvoice, source);
        return nivel.Post(lines);
    };
    EXPECT_EQ(post(0, 2, 11), 1);
    EXPECT_EQ(post(0, 0, 12), 2);
    EXPECT_EQ(post(0, 1, 13), 3);
    EXPECT_EQ(post(1, 1, 14), 1);  // the second file
    const int32_t day0 = MLib::GetDatePart(MLib::DTime(MLib::CTime(kSigned))).GetValue();
    const int32_t day1 = day0 + 86400, day2 = day0 + 2 * 86400;

    CNivelSet nivel(year.location, false);
    const auto sources = [](const std::vector<NivelListEntry>& list) {
        std::vector<std::pair<int, int>> out;
        for (const NivelListEntry& e : list)
            out.emplace_back(e.record, ByValue(e.header.sourceNo));
        return out;
    };
    using Listed = std::vector<std::pair<int, int>>;
    EXPECT_EQ(sources(nivel.ListByDate(0, INT32_MAX)), (Listed{{1, 11}, {2, 12}, {3, 13}}));
    EXPECT_EQ(sources(nivel.ListByDate(day1, day2)), (Listed{{1, 11}, {3, 13}}));
    EXPECT_EQ(sources(nivel.ListByDate(day0, day0)), (Listed{{2, 12}}));

    NIVEL other{};
    other.date = day1;
    std::vector<NivelCollectEntry> list = {{2, 5, other}};  // premises 2's document of the same day
    nivel.CollectByDate(list, day0, day2);
    std::vector<std::pair<int, int>> order;
    for (const NivelCollectEntry& e : list)
        order.emplace_back(e.premises, e.record);
    EXPECT_EQ(order, (Listed{{1, 2}, {2, 5}, {1, 3}, {1, 1}}));

    nivel.SetVariant(1);
    EXPECT_EQ(sources(nivel.ListByDate(0, INT32_MAX)), (Listed{{1, 14}}));
}

}  // namespace
