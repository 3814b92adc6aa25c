// A start that the share leaves between the connect and the copies ends in
// local mode with the link at its location. An upload from there (the new
// year's command sends the receipts first, whatever the link's mode) posts
// into the database the link connected to, with that database's precisions:
// a card debt keeps its cents and the stock its fractions of a unit.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/register_app/link/PostingWorld.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;

class BrokenStartUploadTest : public PostingWorldTest {
protected:
    BrokenStartUploadTest() {
        // As the program starts: no company record read yet.
        PriceDecimals = 0;
        QuantityDecimals = 0;
    }
};

TEST_F(BrokenStartUploadTest, AnUploadAfterAStartTheShareBrokeOffKeepsCentsAndFractions) {
    {
        ShareGoesAfterTheConnect going(YearPath());
        EXPECT_TRUE(link->Start());
        ASSERT_EQ(link->enabled, 0);
        ASSERT_TRUE(link->AtRecordedLocation());
        fs::rename(going.Away(), YearPath());
    }
    // A quarter of a unit at 44.24 on the customer's card: 11.06.
    {
        CTrobHdrSet set(DataOf(1), 1);
        testing_support::StageReceipt(
            set, {.issued = kIssued + 1,
                  .signedAt = kIssued + 31,
                  .invoice = u"R1-1",
                  .customer = customer,
                  .total = 11.06,
                  .paid = {{kCardEntry, 11.06}},
                  .lines = {{.goods = articles[0], .quantity = 0.25, .price = 44.24, .label = 1, .rate = 20}}});
        set.Write();
        set.WriteWithCounter(1);
    }
    ASSERT_TRUE(link->Upload());

    // The debt by its bytes: one record of the customer, 11.06 at +55.
    const std::string bytes = testing_support::fileBytes(CompanyPath() / "KupZad.dat");
    ASSERT_GE(bytes.size(), 12u);
    const int count = testing_support::valueAt<int32_t>(bytes, 0);
    const size_t first = 12 + testing_support::valueAt<int32_t>(bytes, 8);
    std::vector<double> amounts;
    for (int n = 0; n < count; ++n)
        if (testing_support::valueAt<int32_t>(bytes, first + n * sizeof(KUPZAD)) == customer)
            amounts.push_back(testing_support::valueAt<double>(bytes, first + n * sizeof(KUPZAD) + 55));
    ASSERT_EQ(amounts.size(), 1u);
    EXPECT_DOUBLE_EQ(amounts[0], 11.06);

    // And through the readers: the receipt's debt, the customer's totals,
    // the stock.
    CTrobHdrSet own(DataOf(1), 1);
    own.GoTo(1);
    CTrobRacSet stored(loc, true);
    const StoredReceipt s = stored.FindStored(own.Header());
    ASSERT_TRUE(s.posted);
    CKupZad debts(loc);
    debts.FindDocument(premises, s.record);
    EXPECT_DOUBLE_EQ(ByValue(debts.Record().amount), 11.06);
    const auto [charged, paid] =
        testing_support::PartnerTotals(testing_support::PartnerLocation(year, company), customer);
    EXPECT_DOUBLE_EQ(charged, 11.06);
    EXPECT_EQ(paid, 0);
    CRobaSet goods(loc);
    ROBAREC article;
    goods.ReadByPremises(article, articles[0]);
    EXPECT_DOUBLE_EQ(ByValue(article.o.stock), kInitialStock - 0.25);
}

}  // namespace
