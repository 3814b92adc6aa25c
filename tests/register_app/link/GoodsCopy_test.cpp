/*
 * Checks that articles of the accounting goods table reach the register's goods file, from the
 * mapping of one record up to the copies that the link makes itself. GoodsCopyTest holds the
 * tables of both sides and calls the repl functions directly, so it can compare records, files and
 * indexes around a single call. LinkGoodsTest only seeds the accounting side and lets Start,
 * CopyGoodsFull and Poll do the copying, then opens the register's file to see the result.
 */
#include "register_app/link/GoodsCopy.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"

using testing_support::writeFileBytes;
#include "tests/support/ScopedFileFaults.h"

namespace {

using namespace link_test;
using testing_support::AddArticle;
using testing_support::fileBytes;

class GoodsCopyTest : public LinkTest {
protected:
    // The tables below are members and so are constructed before this body runs; the folder and
    // the two tax rates come after them.
    GoodsCopyTest() : loc(DataLocation::FromFolder(year.YearFolder(), company, premises)) {
        loc.CreateFolder();
        testing_support::AddTaxRate(loc, {1, 20, 0, "PDV"});
        testing_support::AddTaxRate(loc, {4, 10, 1, "PDV niza"});
    }
    int Add(const char* code, double price = 10, int tax = 1) {
        return AddArticle(goods, {.code = code, .name = "Artikal", .unit = "kom", .tax = tax, .price = price});
    }
    // The data file and its two indexes joined into one string, so a single comparison shows
    // whether a copy touched one of the three.
    std::string Files() {
        return fileBytes(DataPath() / "TrRb.dat") + fileBytes(DataPath() / "TrRbEan.idx") +
               fileBytes(DataPath() / "TrRbRx.idx");
    }

    // Must stay first: goods and taxes are constructed from it, in the order of declaration.
    DataLocation loc;
    CRobaSet goods{loc};
    CPorez taxes{loc};
    CTrobRb register_{year.DataFolder()};
};

TEST_F(GoodsCopyTest, TheMappingTakesThePackagesOwnPriceOnlyWhenBothSwitchesAreSet) {
    // With base 7 and own 1 the price is 12.5, the packagePrice; a zero in either field leaves the
    // plain price of 10.0.
    struct Case { int32_t base; int16_t own; double want; } cases[] = {
        {0, 0, 10.0}, {7, 0, 10.0}, {0, 1, 10.0}, {7, 1, 12.5},
    };
    for (const auto& c : cases) {
        ROBAREC g{};
        g.m.code = "A1";
        g.m.name = "Hleb";
        g.m.unit = "kom";
        // Tax 2 is the second rate added by the fixture, so label 4 and rate 10 expected below
        // come from that row; the article holds neither.
        g.m.tax = 2;
        g.o.baseArticle = c.base;
        g.o.ownPackagePrice = c.own;
        g.o.price = 10.0;
        g.o.packagePrice = 12.5;
        RbRecord r{};
        // The accounting number is the caller's: 33 appears nowhere in the article and must come
        // back as accountingNo.
        repl::FillGoods(r, g, 33, taxes);
        EXPECT_EQ(ByValue(r.price), c.want) << c.base << " " << c.own;
        EXPECT_EQ(r.GetCode(), u"A1");
        EXPECT_EQ(r.GetName(), u"Hleb");
        EXPECT_EQ(r.GetUnit(), u"kom");
        EXPECT_EQ(ByValue(r.taxLabel), 4);
        EXPECT_EQ(ByValue(r.taxRate), 10.0f);
        EXPECT_EQ(ByValue(r.accountingNo), 33);
    }
}

TEST_F(GoodsCopyTest, AnArticleIsCopiedAndAChangedCodeLeavesTheIndex) {
    const int n = Add("1001", 55.5);
    EXPECT_EQ(repl::CopyArticle(n, false, goods, taxes, register_), n);
    ASSERT_TRUE(register_.FindByAccountingNo(n));
    EXPECT_EQ(register_.Rec().GetPrice(), 55.5);
    EXPECT_EQ(register_.Rec().GetTaxLabel(), 1);

    // The second copy gets this number together with true, where the first got the premises number
    // with false. Both answer with the premises number n.
    const int master = goods.GoToPremisesRecord(n);
    goods.Record().m.code = "2002";
    goods.Write();
    EXPECT_EQ(repl::CopyArticle(master, true, goods, taxes, register_), n);
    // The row is found by its accountingNo and keeps it, so only the code changes. An entry left
    // under 1001 would let the register still sell by the old code.
    EXPECT_FALSE(register_.FindByCode(u"1001"));
    ASSERT_TRUE(register_.FindByCode(u"2002"));
    EXPECT_EQ(ByValue(register_.Rec().accountingNo), n);
    EXPECT_EQ(register_.CheckIndexes(), "");
}

TEST_F(GoodsCopyTest, NothingIsCopiedOfARecordPastTheEnd) {
    Add("1001");
    // With one article, 5 lies past the end and 0 before the first record. Both answer 0, and no
    // blank row may be added.
    EXPECT_EQ(repl::CopyArticle(5, false, goods, taxes, register_), 0);
    EXPECT_EQ(repl::CopyArticle(0, false, goods, taxes, register_), 0);
    EXPECT_EQ(register_.GetRecordCount(), 0);
}

TEST_F(GoodsCopyTest, ANewOnlyCopyTakesTheRecordsPastTheRegistersCount) {
    for (int i = 1; i <= 40; ++i)
        Add(("A" + std::to_string(i)).c_str());
    repl::CopyGoods(false, goods, taxes, register_);
    ASSERT_EQ(register_.GetRecordCount(), 40);
    for (int i = 41; i <= 45; ++i)
        Add(("A" + std::to_string(i)).c_str());
    // With false the copy begins after the register's 40 records and so takes 41 to 45. The run
    // after it finds nothing new and must leave the three files byte for byte as they were.
    repl::CopyGoods(false, goods, taxes, register_);
    EXPECT_EQ(register_.GetRecordCount(), 45);
    for (int i = 41; i <= 45; ++i)
        EXPECT_TRUE(register_.FindByAccountingNo(i)) << i;
    const std::string copied = Files();
    repl::CopyGoods(false, goods, taxes, register_);
    EXPECT_EQ(Files(), copied);
    EXPECT_EQ(register_.CheckIndexes(), "");
}

TEST_F(GoodsCopyTest, AFullCopyThatCannotReadEverythingLeavesTheRegistersFile) {
    for (int i = 1; i <= 6; ++i)
        Add(("A" + std::to_string(i)).c_str());
    repl::CopyGoods(true, goods, taxes, register_);
    // Makes the goods differ from what was copied, so a replaced file would show in the comparison
    // below.
    Add("A7");
    const std::string before = Files();
    // Reads fail from the nth on, which breaks the copy at different depths. The faults end with
    // each pass, so the last copy runs undisturbed and brings all seven.
    for (int nth : {1, 3, 8}) {
        testing_support::ScopedFileFaults gone(sys::FileCall::Read, nth, EIO, sys::FaultRepeat::FromThenOn);
        EXPECT_ANY_THROW(repl::CopyGoods(true, goods, taxes, register_)) << nth;
    }
    EXPECT_EQ(Files(), before);
    repl::CopyGoods(true, goods, taxes, register_);
    EXPECT_EQ(register_.GetRecordCount(), 7);
    EXPECT_EQ(register_.CheckIndexes(), "");
}

}  // namespace

namespace {

using namespace link_test;

class LinkGoodsTest : public LinkTest {
protected:
    LinkGoodsTest() {
        DataLocation loc = DataLocation::FromFolder(year.YearFolder(), company, premises);
        loc.CreateFolder();
        testing_support::AddTaxRate(loc, {1, 20, 0, "PDV"});
        // Lives only in the constructor, so the fixture holds no goods table of its own while the
        // link works.
        CRobaSet goods(loc);
        for (const char* code : {"1001", "1002"})
            testing_support::AddArticle(goods, {.code = code, .tax = 1, .price = 5});
    }
    // Opens the file anew on each call, so the count is what the link has stored and not what an
    // older object remembers.
    int Goods() { return CTrobRb(year.DataFolder()).GetRecordCount(); }
};

TEST_F(LinkGoodsTest, StartReplacesAGoodsFileOfAnotherFormatWithAllGoods) {
    // The length 8 has to be given: the literal contains zero bytes, and the string would
    // otherwise end at the first of them.
    testing_support::writeFileBytes(DataPath() / "TrRb.dat", std::string("\x07\x00\x00\x00\x50\x00\x00\x00", 8));
    ASSERT_TRUE(link->Start());
    EXPECT_EQ(Goods(), 2);
    EXPECT_EQ(host.Count(u"Kopiranje novih artikala u bazu kase."), 1);
    EXPECT_EQ(CTrobRb(year.DataFolder()).CheckIndexes(), "");
}

TEST_F(LinkGoodsTest, TheFullGoodsCopyNeedsTheLink) {
    ASSERT_TRUE(link->Start());
    link->enabled = 0;
    EXPECT_FALSE(link->CopyGoodsFull());
    EXPECT_EQ(host.Count(u"Trob nije povezana sa bazom Vesboa."), 1);
    // Switching the link back on is enough for the copy to run; it needs no second Start.
    link->enabled = 1;
    EXPECT_TRUE(link->CopyGoodsFull());
    EXPECT_EQ(Goods(), 2);
}

TEST_F(LinkGoodsTest, APollBringsAPriceChangeAndANewArticle) {
    ASSERT_TRUE(link->Start());
    DataLocation loc = DataLocation::FromFolder(year.YearFolder(), company, premises);
    {
        CRobaSet goods(loc);
        goods.GoToPremisesRecord(1);
        goods.Record().o.price = 7.25;
        goods.Write();
        // Start has already copied 1001 and 1002. One poll must therefore both change an existing
        // row and append a new one.
        testing_support::AddArticle(goods, {.code = "1003", .tax = 1, .price = 3});
    }
    link->Poll();
    CTrobRb registerGoods(year.DataFolder());
    ASSERT_TRUE(registerGoods.FindByCode(u"1001"));
    EXPECT_EQ(registerGoods.Rec().GetPrice(), 7.25);
    ASSERT_TRUE(registerGoods.FindByCode(u"1003"));
    EXPECT_EQ(registerGoods.Rec().GetPrice(), 3.0);
    EXPECT_EQ(registerGoods.CheckIndexes(), "");
}

}  // namespace
