// The upload into the real accounting receipts: each receipt stored and
// posted once, a refused one stopping the upload until the accounting side
// is mended.
#include <gtest/gtest.h>

#include "accounting_db/CRobaSet.h"
#include "accounting_db/CTrobRacSet.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ReceiptBuilder.h"

namespace {

using namespace link_test;

// The accounting database starts with articles 1 to 3, while the sales also need article 4. A test
// decides by adding it whether receipt 5 can be posted.
class AccountingUploadTest : public LinkTest {
protected:
    AccountingUploadTest() : loc(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        loc.CreateFolder();
        testing_support::AddTaxRate(loc, {1, 20, 0, "PDV"});
        CRobaSet goods(loc);
        for (const char* code : {"1", "2", "3"})
            testing_support::AddArticle(goods, {.code = code, .name = "Artikal", .tax = 1, .price = 10, .stock = 100});
        EXPECT_TRUE(link->Start());
        // Drops whatever the start showed, so that the tests count only the messages and panes of
        // the uploads.
        host.messages.clear();
        host.panes.clear();
    }
    // Signed receipts 1..7 of one line; receipt 5 sells article 4.
    void MakeSales() {
        CTrobHdrSet set(year.DataFolder(), 1);
        // Receipts 1 to 7 sell articles 2, 3, 1, 2, 4, 1, 2. The articles of 6 and 7 exist from
        // the start, so only the refused receipt 5 ahead of them holds these two back.
        for (int k = 1; k <= 7; ++k) {
            testing_support::StageReceipt(
                set, {.issued = 1'767'261'000 + k,
                      .signedAt = 1'767'261'600 + k,
                      .invoice = u"INV-" + sys::fromUtf8(std::to_string(k)),
                      .total = 10,
                      .paid = {{1, 10.0}},
                      .lines = {{.goods = k == 5 ? 4 : k % 3 + 1, .quantity = 1, .price = 10, .label = 1,
                                 .rate = 20}}});
            set.Write();
        }
        set.WriteWithCounter(7);
    }
    // The number of the last receipt sent: at 4, the next upload begins with receipt 5.
    int Sent() { return repl::ReadCounter(year.DataFolder(), repl::kRepToFile); }
    // Accounting receipts, and how many of them are fully posted.
    std::pair<int, int> Stored() {
        CTrobRacSet receipts(loc, true);
        const int count = receipts.GetRecordCount();
        int posted = 0;
        CTrobHdrSet own(year.DataFolder(), 1);
        // Looks up all seven own receipts by their headers, sent or not, and adds 1 for each one
        // posted. A count above this sum would mean a receipt stored twice or left unposted.
        for (int k = 1; k <= 7; ++k) {
            own.GoTo(k);
            posted += receipts.FindStored(own.Header()).posted;
        }
        return {count, posted};
    }

    DataLocation loc;
};

TEST_F(AccountingUploadTest, ARefusedReceiptWaitsUntilItsArticleExists) {
    MakeSales();
    EXPECT_FALSE(link->Upload());
    EXPECT_EQ(Sent(), 4);
    EXPECT_EQ(Stored(), std::make_pair(4, 4));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              u"Račun 5 (INV-5) nije prenet u Vesbo bazu: stavka 1, artikal 4 ne postoji ili je obrisan u Vesbo bazi.");
    EXPECT_EQ(host.panes, (std::vector<std::pair<std::u16string, bool>>{{u"VESBO GREŠKA", true}}));
    // The retry meets the same refusal, but the message count below stays at 1: the same error is
    // not shown again.
    EXPECT_FALSE(link->Upload());
    EXPECT_EQ(Stored(), std::make_pair(4, 4));
    EXPECT_EQ(host.messages.size(), 1u);

    {
        CRobaSet goods(loc);
        testing_support::AddArticle(goods, {.code = "4", .name = "Novi", .tax = 1, .price = 10, .stock = 100});
    }
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(Sent(), 7);
    EXPECT_EQ(Stored(), std::make_pair(7, 7));
}

TEST_F(AccountingUploadTest, AReceiptStoredBeforeIsNotStoredAgain) {
    {
        // Article 4 has to exist before the upload, which would otherwise stop at receipt 5 and
        // never bring the counter to 7.
        CRobaSet goods(loc);
        testing_support::AddArticle(goods, {.code = "4", .name = "Novi", .tax = 1, .price = 10, .stock = 100});
    }
    MakeSales();
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(Stored(), std::make_pair(7, 7));
    // The counter lost after 5 was stored: 5, 6, 7 go again and are found.
    repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 4);
    // Three receipts go out a second time, yet the count stays at 7 instead of growing to 10,
    // because what is already stored is recognised whatever the counter says.
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(Sent(), 7);
    EXPECT_EQ(Stored(), std::make_pair(7, 7));
}

}  // namespace
