/*
 * Runs doc::ReceiptSearch over receipt files that each test first writes with AddReceipt. A search
 * is built from the current year's location, the year number and a filter; Search then fills the
 * rows, which Row and Load address by index. The date, the default date and the text together
 * decide which years are read and how far back. The writers sit in inner blocks so that they are
 * destroyed before the search reads.
 */
#include "register_app/document/ReceiptSearch.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "accounting_db/CTrobRacFiles.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/utf.h"
#include "tests/register_app/document/RacFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

// 15.03.2026 10:20:30 in Belgrade.
constexpr int64_t kNow = 1773566430;
constexpr int64_t kDay = 86400;
// Passed both as the date and as the default date, this stands for a date left unchanged. With a
// text, that equality widens the search to both years.
constexpr int64_t kDefault = kNow - doc::kSearchDays;
using rac_test::AddReceipt;

class ReceiptSearchTest : public ::testing::Test, public rac_test::RacFolders {
protected:
    std::vector<std::u16string> Invoices(const doc::ReceiptSearch& s) {
        std::vector<std::u16string> out;
        for (size_t i = 0; i < s.Rows().size(); ++i)
            out.push_back(s.Row(static_cast<int>(i)).header.GetInvoiceNo());
        return out;
    }

    // A test that needs a previous year calls Year(2025) itself;
    // NoPreviousYearFolderMeansThisYearOnly depends on its absence.
    DataLocation thisYear = Year(2026);
};

TEST_F(ReceiptSearchTest, DefaultsTextAndDateChooseTheYearsAndTheWindow) {
    DataLocation lastYear = Year(2025);
    {
        CTrobRacFiles now(thisYear), before(lastYear);
        AddReceipt(before, 1, doc::YearStart(2025) + 10 * kDay, u"AAAA-BBBB-1");
        AddReceipt(before, 2, doc::YearStart(2025) + 200 * kDay, u"AAAA-BBBB-2");
        AddReceipt(now, 1, kNow - 20 * kDay, u"AAAA-BBBB-3");     // older than 15 days
        AddReceipt(now, 2, kNow - 3 * kDay, u"AAAA-BBBB-4");      // another register of the premises
        AddReceipt(now, 1, kNow - kDay, u"aaaa-bbbb-5");
        AddReceipt(now, 1, kNow + kDay / 2, u"AAAA-BBBB-6");      // a clock ahead: still within a day
        AddReceipt(now, 1, kNow + 2 * kDay, u"AAAA-BBBB-7");      // beyond the day ahead
    }
    doc::ReceiptSearch search(thisYear, 2026, CRacFilter(true));
    ASSERT_TRUE(search.HasPreviousYear());
    // Invoice -7 is in no expected list, so the limit of one day ahead holds for text searches
    // too. The 25-day case starts on 18.02.2026, which brings in -3, 20 days old, but nothing of
    // 2025.
    struct Case {
        const char* what;
        int64_t date;
        const char16_t* text;
        std::vector<std::u16string> want;
    } cases[] = {
        {"defaults: 15 days, newest first", kDefault, u"", {u"AAAA-BBBB-6", u"aaaa-bbbb-5", u"AAAA-BBBB-4"}},
        {"text with the default date: both years",
         kDefault,
         u"AAAA",
         {u"AAAA-BBBB-6", u"AAAA-BBBB-4", u"AAAA-BBBB-3", u"AAAA-BBBB-2", u"AAAA-BBBB-1"}},
        {"case-sensitive", kDefault, u"aaaa", {u"aaaa-bbbb-5"}},
        {"a date in the previous year searches from it",
         doc::YearStart(2025) + 100 * kDay,
         u"",
         {u"AAAA-BBBB-6", u"aaaa-bbbb-5", u"AAAA-BBBB-4", u"AAAA-BBBB-3", u"AAAA-BBBB-2"}},
        {"a changed date in this year: this year only", kNow - 25 * kDay, u"AAAA",
         {u"AAAA-BBBB-6", u"AAAA-BBBB-4", u"AAAA-BBBB-3"}},
        {"no match", kDefault, u"ZZZ", {}},
    };
    // One search object serves all the cases, so each also shows that the rows of the case before
    // are replaced; the last must empty a list of three.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        search.Search(kNow, c.date, kDefault, c.text);
        EXPECT_EQ(Invoices(search), c.want);
    }
}

TEST_F(ReceiptSearchTest, APreviousYearRowLoadsFromThatYearsFiles) {
    DataLocation lastYear = Year(2025);
    int nowRecord = 0, beforeRecord = 0;
    {
        CTrobRacFiles now(thisYear), before(lastYear);
        beforeRecord = AddReceipt(before, 1, doc::YearStart(2025) + kDay, u"OLD-1", 0, 0, 77);
        nowRecord = AddReceipt(now, 1, kNow - kDay, u"NEW-1", 0, 0, 33);
    }
    // With equal record numbers, a load from the wrong year would still find a receipt there. Only
    // the invoice number and the price, 77 against 33, tell the two apart.
    ASSERT_EQ(nowRecord, beforeRecord) << "the same record number in both years";
    doc::ReceiptSearch search(thisYear, 2026, CRacFilter(true));
    search.Search(kNow, kDefault, kDefault, u"-1");
    ASSERT_EQ(search.Rows().size(), 2u);
    EXPECT_EQ(search.Row(1).set, 1);
    CTrobHdrSet& set = search.Load(1);
    EXPECT_EQ(set.Header().GetInvoiceNo(), u"OLD-1");
    ASSERT_EQ(set.Lines().Lines().size(), 1u);
    EXPECT_EQ(ByValue(set.Lines().Lines()[0].price), 77);
    EXPECT_EQ(search.Load(0).Header().GetInvoiceNo(), u"NEW-1");
}

TEST_F(ReceiptSearchTest, TheFilterAndTheYearDecideWhatIsOffered) {
    DataLocation lastYear = Year(2025);
    {
        CTrobRacFiles now(thisYear), before(lastYear);
        AddReceipt(before, 1, doc::YearStart(2025) + kDay, u"X-OLD");
        AddReceipt(now, 1, kNow - kDay, u"X-SALE");
        AddReceipt(now, 1, kNow - kDay + 1, u"X-TRAIN", 3);
        AddReceipt(now, 1, kNow - kDay + 2, u"X-REFUND", 0, 1);
    }
    CRacFilter normalSales(false);
    // A receipt must pass both lists: X-TRAIN has an accepted transaction but kind 3, X-REFUND an
    // accepted kind but transaction 1, so X-SALE alone remains.
    normalSales.SetKinds({0});
    normalSales.SetTransactions({0});
    doc::ReceiptSearch sales(thisYear, 2026, normalSales);
    sales.Search(kNow, kDefault, kDefault, u"");
    EXPECT_EQ(Invoices(sales), std::vector<std::u16string>{u"X-SALE"});
    CRacFilter training(false);
    training.SetKinds({3});
    training.SetTransactions({0, 1});
    doc::ReceiptSearch trainingOnly(thisYear, 2026, training);
    // The text makes this search read 2025 as well, so the filter must also reject X-OLD there.
    trainingOnly.Search(kNow, kDefault, kDefault, u"X");
    EXPECT_EQ(Invoices(trainingOnly), std::vector<std::u16string>{u"X-TRAIN"});
    // Before 2023 the year before is never searched.
    doc::ReceiptSearch early(thisYear, 2022, CRacFilter(true));
    EXPECT_FALSE(early.HasPreviousYear());
}

TEST_F(ReceiptSearchTest, NoPreviousYearFolderMeansThisYearOnly) {
    { CTrobRacFiles now(thisYear); AddReceipt(now, 1, kNow - kDay, u"X-1"); }
    doc::ReceiptSearch search(thisYear, 2026, CRacFilter(true));
    EXPECT_FALSE(search.HasPreviousYear());
    search.Search(kNow, kDefault, kDefault, u"X");
    EXPECT_EQ(Invoices(search), std::vector<std::u16string>{u"X-1"});
}

// A search that fails on the way lists nothing: rows of the search before
// would point into entries it has already dropped.
TEST_F(ReceiptSearchTest, AFailedSearchListsNoRowsOfTheSearchBefore) {
    {
        CTrobRacFiles now(thisYear);
        for (const char16_t* invoice : {u"X-1", u"X-2", u"X-3"})
            AddReceipt(now, 1, kNow - kDay, invoice);
    }
    doc::ReceiptSearch search(thisYear, 2026, CRacFilter(true));
    search.Search(kNow, kDefault, kDefault, u"X");
    ASSERT_EQ(search.Rows().size(), 3u);
    {
        // Every read from the first on fails with EIO until this object goes out of scope. The
        // block has to end before the last search, which shows that the same object works again
        // after the error.
        testing_support::ScopedFileFaults failing(sys::FileCall::Read, 1, EIO, sys::FaultRepeat::FromThenOn);
        EXPECT_THROW(search.Search(kNow, kDefault, kDefault, u"X-"), MLib::MFileException);
    }
    EXPECT_TRUE(search.Rows().empty());
    search.Search(kNow, kDefault, kDefault, u"X-2");
    EXPECT_EQ(Invoices(search), std::vector<std::u16string>{u"X-2"});
}

}  // namespace
