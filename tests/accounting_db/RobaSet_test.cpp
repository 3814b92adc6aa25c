// The goods set: writes with their journal events and index work, free
// records, navigation, packages, side files and the reindex.
#include "accounting_db/CRobaSet.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

#include "accounting_db/CAcctDbContext.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

using testing_support::AddArticle;
using testing_support::CheckGoodsIndexes;
using testing_support::GoodsYear;

// One journal entry reduced to what the tests compare. In the expected lists, table 1 is the goods
// master and table 2 the premises record.
struct Event {
    int table;
    int record;
    int event;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.table << ", " << e.record << ", 0x" << std::hex << e.event << std::dec << "}";
}

// The shared starting point: an apple, and a box that is a package of 12 apples. AddArticle
// returns the premises record number, and the master's number is read from the set straight after
// it, before another call moves the position.
class GoodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        goods = std::make_unique<CRobaSet>(year.location);
        apple = AddArticle(*goods, {"A1", "Jabuka", "kom", 1, 10.0, 30});
        appleMaster = goods->Main().GetRecNo();
        box = AddArticle(*goods, {"A12", "Jabuka gajba", "kom", 2, 0, 0, appleMaster, 12});
        boxMaster = goods->Main().GetRecNo();
        mark = year.JournalCount();
    }
    // Checks the indexes after each test, so a case that corrupts one fails here even if its own
    // expectations hold.
    void TearDown() override { EXPECT_EQ(CheckGoodsIndexes(*goods), ""); }
    // Returns the goods events since the last call and moves the mark, so a second call straight
    // after gives an empty list. Entries of other tables are skipped.
    std::vector<Event> NewEvents() {
        std::vector<Event> out;
        for (const LogChange& c : year.JournalFrom(mark + 1))
            if (c.record.table == 1 || c.record.table == 2)
                out.push_back({c.record.table, c.record.record, c.record.event});
        mark = year.JournalCount();
        return out;
    }
    int Usage(int tax) {
        CPorez taxes(year.location);
        taxes.GoTo(tax);
        return taxes.Record().usage;
    }

    GoodsYear year;
    std::unique_ptr<CRobaSet> goods;
    int apple = 0, appleMaster = 0, box = 0, boxMaster = 0;
    int mark = 0;
};

TEST_F(GoodsTest, NewArticlesAreIndexedCountedAndJournaled) {
    EXPECT_EQ(goods->Main().FindCode("A1"), appleMaster);
    EXPECT_EQ(goods->FindByCode("A12"), box);
    EXPECT_EQ(goods->Obj().FindByMaster(appleMaster), apple);
    EXPECT_EQ(goods->Main().GetPackages(appleMaster), std::vector<int>{boxMaster});
    EXPECT_EQ(Usage(1), 1);
    EXPECT_EQ(Usage(2), 1);  // the package's own tax until it is read and stored again
    goods->GoToMaster(appleMaster);
    EXPECT_EQ(ByValue(goods->Record().m.useCount), 1);
    // Base and package: master added then counted, premises added.
    const auto log = year.JournalFrom(1);
    std::vector<Event> goodsEvents;
    for (const LogChange& c : log)
        if (c.record.table == 1 || c.record.table == 2)
            goodsEvents.push_back({c.record.table, c.record.record, c.record.event});
    const std::vector<Event> want = {{1, appleMaster, 4}, {2, apple, 4},  {1, appleMaster, 2},
                                     {1, boxMaster, 4},   {2, box, 4},    {1, boxMaster, 2}};
    EXPECT_EQ(goodsEvents, want);
}

TEST_F(GoodsTest, EachChangeJournalsTheBitsTheDownloadReads) {
    // The cases run on the same apple and are not undone, so the code goes A1, a1, B1 and the tax
    // stays 2 for the checks at the end. A change of letter case alone is a plain 2; the other
    // changes add their own bit to it: 0x80 for the code, 0x10 the name, 0x40 the tax, 0x20 the
    // unit, 0x400 the price. A new apple price also gives the box 0x800, without the 2, since the
    // box's price follows from it.
    struct Case {
        const char* what;
        std::function<void(ROBAREC&)> change;
        std::vector<Event> (*want)(int appleMaster, int apple, int box);
    } cases[] = {
        {"code case only", [](ROBAREC& r) { r.m.code = "a1"; },
         [](int m, int, int) { return std::vector<Event>{{1, m, 2}}; }},
        {"code", [](ROBAREC& r) { r.m.code = "B1"; }, [](int m, int, int) { return std::vector<Event>{{1, m, 0x82}}; }},
        {"name", [](ROBAREC& r) { r.m.name = "Kruska"; },
         [](int m, int, int) { return std::vector<Event>{{1, m, 0x12}}; }},
        {"tax", [](ROBAREC& r) { r.m.tax = 2; }, [](int m, int, int) { return std::vector<Event>{{1, m, 0x42}}; }},
        {"unit", [](ROBAREC& r) { r.m.unit = "kg"; }, [](int m, int, int) { return std::vector<Event>{{1, m, 0x22}}; }},
        {"stock only", [](ROBAREC& r) { r.o.stock = 7; }, [](int, int, int) { return std::vector<Event>{}; }},
        {"price", [](ROBAREC& r) { r.o.price = 11; },
         [](int, int p, int b) { return std::vector<Event>{{2, p, 0x402}, {2, b, 0x800}}; }},
        {"identical", [](ROBAREC&) {}, [](int, int, int) { return std::vector<Event>{}; }},
    };
    for (const auto& c : cases) {
        // The premises file is compared byte by byte because the journal alone cannot tell an
        // unjournaled stock write from no write.
        const std::string before = testing_support::fileBytes(year.db.YearPath() / "001" / "Roba01.dat");
        goods->GoToMaster(appleMaster);
        c.change(goods->Record());
        goods->Write();
        EXPECT_EQ(NewEvents(), c.want(appleMaster, apple, box)) << c.what;
        const std::string after = testing_support::fileBytes(year.db.YearPath() / "001" / "Roba01.dat");
        if (std::string(c.what) == "stock only") {
            EXPECT_NE(after, before) << "the stock is written";
        }
        if (std::string(c.what) == "identical") {
            EXPECT_EQ(after, before);
        }
    }
    EXPECT_EQ(goods->Main().FindCode("A1"), 0);
    EXPECT_EQ(goods->Main().FindCode("B1"), appleMaster);
    EXPECT_EQ(Usage(1), 0);
    EXPECT_EQ(Usage(2), 2);
}

TEST_F(GoodsTest, DeletingTwiceListsOneFreeRecordAndTheLowestIsReusedFirst) {
    const int pear = AddArticle(*goods, {"K1", "Kruska", "kom", 1});
    const int pearMaster = goods->Main().GetRecNo();
    for (int i = 0; i < 2; ++i) {
        goods->GoToMaster(pearMaster);
        // In the second round GoToMaster finds a deleted master and leaves the set on 0, so this
        // call is what reaches the record again.
        goods->Main().GoTo(pearMaster);
        goods->Main().Record().deleted = 1;
        goods->Main().Record().value2 = static_cast<int16_t>(i);  // other bytes each time
        goods->Main().Write();
    }
    EXPECT_EQ(Usage(1), 1) << "the usage drops once";
    const auto events = NewEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[events.size() - 1].event, 8);
    // Apple's master deleted too: two free records, the lower one first.
    goods->Main().GoTo(appleMaster);
    goods->Main().Delete();
    EXPECT_EQ(goods->Main().FindCode("A1"), 0);
    goods->Main().Clear();
    goods->Main().Record().code = "N1";
    EXPECT_EQ(goods->Main().Write(), appleMaster);
    goods->Main().Clear();
    goods->Main().Record().code = "N2";
    EXPECT_EQ(goods->Main().Write(), pearMaster);
    goods->Main().Clear();
    goods->Main().Record().code = "N3";
    // Masters 1 and 3 were free. Had the pear been listed twice, N3 would get 3 again instead of
    // 4.
    EXPECT_EQ(goods->Main().Write(), 4) << "then the file grows";
    (void)pear;
}

TEST_F(GoodsTest, WriteAtOfADeletedRecordKeepsTheFreeList) {
    const int pearMaster = (AddArticle(*goods, {"K1", "Kruska"}), goods->Main().GetRecNo());
    goods->Main().GoTo(pearMaster);
    goods->Main().Delete();
    goods->Main().GoTo(pearMaster);
    // Changed bytes make this a real write of a deleted record; an unchanged one could be skipped
    // without touching the free list.
    goods->Main().Record().value82 = 5;
    goods->Main().WriteAt(pearMaster);  // still deleted, other bytes
    goods->Main().Clear();
    goods->Main().Record().code = "N1";
    EXPECT_EQ(goods->Main().Write(), pearMaster) << "the free record is still listed";
}

TEST_F(GoodsTest, WriteAtOfALiveRecordOverADeletedOneTakesItOffTheFreeList) {
    AddArticle(*goods, {"K1", "Kruska"});
    const int pearMaster = goods->Main().GetRecNo();
    goods->Main().GoTo(pearMaster);
    goods->Main().Delete();
    goods->Main().GoTo(pearMaster);
    goods->Main().Record().deleted = 0;
    goods->Main().Record().code = "K2";
    goods->Main().WriteAt(pearMaster);
    EXPECT_EQ(goods->Main().FindCode("K2"), pearMaster);
    goods->Main().Clear();
    goods->Main().Record().code = "N1";
    // Clearing the deleted mark through WriteAt revives record 3, so a new master goes to 4. Were
    // 3 still listed as free, N1 would overwrite K2.
    EXPECT_EQ(goods->Main().Write(), pearMaster + 1) << "the record is no longer handed out";
}

TEST_F(GoodsTest, AReservedCodeIsRefusedBeforeAnyChange) {
    // Both a new record and a change of an existing one are refused. The index bytes and the count
    // of 2 show that the check comes before any index or file work.
    const std::string before = testing_support::fileBytes(year.db.YearPath() / "Roba.idx");
    goods->Clear();
    goods->Record().m.code = "0";
    EXPECT_THROW(goods->Write(), ReservedGoodsCodeError);
    goods->GoToMaster(appleMaster);
    goods->Record().m.code = "0";
    EXPECT_THROW(goods->Write(), ReservedGoodsCodeError);
    EXPECT_EQ(testing_support::fileBytes(year.db.YearPath() / "Roba.idx"), before);
    EXPECT_EQ(goods->Main().GetRecordCount(), 2);
}

TEST_F(GoodsTest, Navigation) {
    // A master premises 1 lacks, a deleted master and a deleted premises record.
    CRobaSet other(year.Premises(2));
    // Masters are shared by the premises while each premises has its own records, so this article
    // has a master but no record in premises 1.
    AddArticle(other, {"O1", "Samo u drugoj"});
    const int onlyThere = other.Main().GetRecNo();
    const int pear = AddArticle(*goods, {"K1", "Kruska"});
    const int pearMaster = goods->Main().GetRecNo();
    AddArticle(*goods, {"S1", "Sljiva"});
    const int plumMaster = goods->Main().GetRecNo();
    goods->GoToPremisesRecord(pear);
    goods->Record().o.deleted = 1;
    goods->Write();
    goods->GoToMaster(plumMaster);
    goods->Main().Delete();

    // GoToPremisesRecord returns the master's number and GoToMaster the premises record's, so 0
    // from GoToMaster can still leave the set on a master. masterNo and code tell these cases
    // apart: a deleted or zero master ends on 0 with code "0".
    struct Case { const char* what; std::function<int()> go; int result; int masterNo; int premisesNo; const char* code; } cases[] = {
        {"premises 0", [&] { return goods->GoToPremisesRecord(0); }, 0, 0, 0, "0"},
        {"deleted premises", [&] { return goods->GoToPremisesRecord(pear); }, 0, 0, 0, "0"},
        {"live premises", [&] { return goods->GoToPremisesRecord(apple); }, appleMaster, appleMaster, apple, "A1"},
        {"master the premises lacks", [&] { return goods->GoToMaster(onlyThere); }, 0, onlyThere, 0, "O1"},
        {"master whose premises record is deleted", [&] { return goods->GoToMaster(pearMaster); }, 0, pearMaster, 0, "K1"},
        {"deleted master", [&] { return goods->GoToMaster(plumMaster); }, 0, 0, 0, "0"},
        {"master 0", [&] { return goods->GoToMaster(0); }, 0, 0, 0, "0"},
    };
    // The order of the cases counts: the apple is loaded just before the master without a premises
    // record, so its price must not linger in the buffer.
    for (const auto& c : cases) {
        EXPECT_EQ(c.go(), c.result) << c.what;
        EXPECT_EQ(goods->Main().GetRecNo(), c.masterNo) << c.what;
        EXPECT_EQ(goods->Obj().GetRecNo(), c.premisesNo) << c.what;
        EXPECT_EQ(std::string(goods->Record().m.code.view()), c.code) << c.what;
        if (c.premisesNo == 0) {
            EXPECT_EQ(ByValue(goods->Record().o.switch62), 1) << c.what;
            EXPECT_EQ(ByValue(goods->Record().o.price), 0) << c.what;
        }
    }
    ROBAREC buffer;
    EXPECT_EQ(goods->ReadByPremises(buffer, goods->Obj().GetRecordCount() + 1), 0);
    EXPECT_EQ(std::string(buffer.m.code.view()), "0");
    EXPECT_EQ(goods->ReadByPremises(buffer, pear), 0);
    EXPECT_EQ(goods->ReadByMaster(buffer, appleMaster), apple);
    EXPECT_EQ(std::string(buffer.m.code.view()), "A1");
    EXPECT_EQ(goods->ReadByMaster(buffer, onlyThere), 0);
    EXPECT_EQ(goods->Obj().GetMasterRecNo(pear), 0);
    EXPECT_EQ(goods->Obj().GetMasterRecNo(apple), appleMaster);
}

TEST_F(GoodsTest, PackagesTakeTheirValuesFromTheBase) {
    PriceDecimals = 2;
    // The base price times k is rounded to the step, and the base stock is divided by k. In the
    // last row 6 * 1.99 = 11.94 is 23.88 steps of 0.5, so 24 steps give 12.00, and 12 / 6 gives
    // stock 2. A step of 0, NaN or below 0 falls back to PriceDecimals.
    struct Case { float k; double basePrice; double step; double baseStock; double price; double stock; } cases[] = {
        {12, 10.00, 0.01, 30, 120.00, 2.5},
        {3, 3.333, 0.01, 9, 10.00, 3},        // 9.999 to the step
        {3, 3.333, 0.0, 9, 10.00, 3},         // no step: the price decimals
        {3, 3.333, NAN, 9, 10.00, 3},
        {3, 3.333, -1, 9, 10.00, 3},
        {6, 1.99, 0.5, 12, 12.00, 2},         // 11.94 to 0.5
    };
    for (const auto& c : cases) {
        auto& cfg = const_cast<MNCFG&>(year.db.Context().GetMnCfg().GetRecord());
        cfg.priceRoundingStep = c.step;
        // The box is stored before the apple gets its new price and stock, so the values read back
        // at the end cannot come from this write: they must follow the base.
        goods->GoToMaster(boxMaster);
        goods->Record().m.packageCount = c.k;
        goods->Write();
        goods->GoToMaster(appleMaster);
        goods->Record().o.price = c.basePrice;
        goods->Record().o.stock = c.baseStock;
        goods->Record().o.purchasePrice = 2;
        goods->Record().o.purchaseDiscount = 5;
        goods->Write();
        goods->GoToMaster(boxMaster);
        const ROBAREC& r = goods->Record();
        EXPECT_DOUBLE_EQ(ByValue(r.o.price), c.price) << c.k << " " << c.basePrice << " " << c.step;
        EXPECT_DOUBLE_EQ(ByValue(r.o.stock), c.stock) << c.k;
        // The purchase price grows with k, 24 for 12 pieces, but the discount is a percentage and
        // passes through as 5.
        EXPECT_DOUBLE_EQ(ByValue(r.o.purchasePrice), 2 * c.k);
        EXPECT_FLOAT_EQ(ByValue(r.o.purchaseDiscount), 5);
        EXPECT_EQ(ByValue(r.m.tax), 1) << "the master's tax fields are the base's";
    }
    PriceDecimals = 0;
}

TEST_F(GoodsTest, APackageOfAPackageResolvesOneLevel) {
    AddArticle(*goods, {"A144", "Paleta", "kom", 1, 0, 0, boxMaster, 12});
    const int palletMaster = goods->Main().GetRecNo();
    goods->GoToMaster(palletMaster);
    // Its base is the box's stored record, whose own stock is not the apple's.
    ROBAOBJ boxStored;
    // ReadStored gives the box as filed, without the values a package takes from its base.
    // Following two levels would start from the apple's 30 / 12 = 2.5 instead.
    goods->Obj().ReadStored(boxStored, box);
    EXPECT_DOUBLE_EQ(ByValue(goods->Record().o.stock), boxStored.stock / 12);
}

TEST_F(GoodsTest, SavingAPackageWhoseBaseThePremisesLacksCreatesTheBaseRecord) {
    CRobaSet second(year.Premises(2));
    // Premises 2 knows the shared masters but has no record for the box or the apple. Writing the
    // box there has to add both, which is why the position and the code are checked afterwards.
    const int boxThere = [&] {
        second.GoToMaster(boxMaster);
        second.Record().o.price = 0;
        return second.Write();
    }();
    EXPECT_EQ(second.Obj().GetRecNo(), boxThere) << "the caller's record is restored";
    EXPECT_EQ(second.Main().GetRecNo(), boxMaster);
    EXPECT_EQ(std::string(second.Record().m.code.view()), "A12");
    const int appleThere = second.Obj().FindByMaster(appleMaster);
    ASSERT_NE(appleThere, 0);
    // baseArticle holds the apple's record number in the same premises, not its master number.
    EXPECT_EQ(ByValue(second.Record().o.baseArticle), appleThere);
    second.GoToMaster(appleMaster);
    EXPECT_EQ(ByValue(second.Record().m.useCount), 2);
    EXPECT_EQ(CheckGoodsIndexes(second), "");
}

TEST_F(GoodsTest, PremisesDeletionLowersTheUseCountOnce) {
    for (int i = 0; i < 2; ++i) {
        // Both positions are set directly, because after the first round GoToMaster would no
        // longer lead to the deleted premises record.
        goods->Main().GoTo(appleMaster);
        goods->Obj().GoTo(apple);
        goods->Record().o.deleted = 1;
        // A different byte each round keeps the second write from being an identical one. The use
        // count must go from 1 to 0 and stay there.
        goods->Record().o.carried28[0] = static_cast<unsigned char>(i);
        goods->Write();
    }
    ROBAREC r;
    goods->ReadByMaster(r, appleMaster);
    EXPECT_EQ(ByValue(r.m.useCount), 0);
    EXPECT_TRUE(goods->CanDeleteMaster());
}

TEST_F(GoodsTest, RegisterPriceAndUnitsAndCosts) {
    goods->GoToPremisesRecord(box);
    goods->Record().o.ownPackagePrice = 1;
    goods->Record().o.packagePrice = 99;
    goods->Write();
    goods->GoToPremisesRecord(box);
    const ROBAOBJ& o = goods->Record().o;
    // The register's price: +20 only when +6 and +18 are set.
    EXPECT_EQ(ByValue(o.baseArticle != 0 && o.ownPackagePrice != 0 ? o.packagePrice : o.price), 99);
    goods->GoToPremisesRecord(apple);
    EXPECT_EQ(ByValue(goods->Record().o.baseArticle), 0);

    const int kg = goods->FindOrAddUnit(u"kg");
    // KG finds the unit added as kg, since the search ignores case; an empty text gives 0.
    EXPECT_EQ(goods->FindOrAddUnit(u"KG"), kg);
    EXPECT_EQ(goods->FindOrAddUnit(u""), 0);
    goods->Record().m.baseIsoUnit = static_cast<int16_t>(kg);
    goods->Record().m.baseIsoQuantity = 0.5f;
    goods->Record().o.price = 10;
    EXPECT_EQ(goods->GetUnitText(), u"kg");
    // 10 for half a kilogram makes 20 per kilogram.
    EXPECT_DOUBLE_EQ(goods->GetBaseUnitPrice(), 20);
    // Number 9 has no unit record here, so the text falls back to the master's own unit.
    goods->Record().m.baseIsoUnit = 9;
    EXPECT_EQ(goods->GetUnitText(), u"kom");
    goods->Record().o.purchasePrice = 10;
    goods->Record().o.purchaseDiscount = 10;
    goods->Record().o.costPerUnit = 0.123456;
    // 10 less 10 % is 9, plus 0.123456 is 9.123456, rounded to five decimals.
    EXPECT_DOUBLE_EQ(goods->GetCostPrice(), 9.12346);
}

TEST_F(GoodsTest, CodesNamesAndCaches) {
    // A1 and A12 do not count as numbers, so the first free code is 1; once 1 and 2 are taken it
    // is 3.
    EXPECT_EQ(std::string(goods->Main().NewFreeCode().view()), "1");
    AddArticle(*goods, {"1", "Jabuka"});
    AddArticle(*goods, {"2", "Jabuka crvena duga imena od dvadeset devet X"});
    EXPECT_EQ(std::string(goods->Main().NewFreeCode().view()), "3");
    EXPECT_EQ(goods->Main().FindCode("0"), 0);

    goods->GoToMaster(appleMaster);
    EXPECT_FALSE(goods->Main().IsNameUnique()) << "record 3 has the same name";
    goods->Main().Record().name = "Jabuka crvena duga imena od dvadeset devet Y";
    // The first 29 characters end at "od d", so the differing last letter lies beyond what is
    // compared.
    EXPECT_FALSE(goods->Main().IsNameUnique()) << "equal in 29 characters";
    goods->Main().Record().name = "Jabuka zelena";
    EXPECT_TRUE(goods->Main().IsNameUnique());
    goods->Main().Record().name = "  Dve   reci  ";
    goods->Main().NormalizeName();
    EXPECT_EQ(std::string(goods->Main().Record().name.view()), " Dve reci");

    goods->LoadCache(true);
    ASSERT_EQ(goods->Cache().size(), 4u);
    EXPECT_EQ(goods->Cache()[1].premises, box);
    EXPECT_EQ(goods->Cache()[2].premises, 3);
    goods->LoadCache(false);
    EXPECT_EQ(goods->Cache().size(), 4u);
    // Emptied by hand, so the one entry below comes from LoadPackagesOf alone.
    goods->Cache().clear();
    goods->LoadPackagesOf(appleMaster);
    ASSERT_EQ(goods->Cache().size(), 1u);
    EXPECT_EQ(goods->Cache()[0].master, boxMaster);
}

TEST_F(GoodsTest, DeleteAllPremisesGoods) {
    EXPECT_TRUE(goods->DeleteAllPremisesGoods());
    EXPECT_EQ(goods->Obj().FindByMaster(appleMaster), 0);
    EXPECT_EQ(goods->Obj().FindByMaster(boxMaster), 0);
    ROBAREC r;
    goods->ReadByMaster(r, appleMaster);
    EXPECT_EQ(ByValue(r.m.useCount), 0);
}

TEST_F(GoodsTest, SideFilesStayInsideTheirFolder) {
    const auto base = year.db.YearPath().parent_path();
    std::filesystem::create_directories(base / "Robaex");
    // The length is given because the text holds a zero byte: 4 + 1 + 6 = 11. ReadDescription
    // stops at that byte and returns Opis.
    std::ofstream(base / "Robaex" / "A12.dsc") << std::string("Opis\0ostalo", 11);
    std::ofstream(base / "Robaex" / "A12.jpg") << "JPG";
    // From Robaex the code ../x would lead to this existing file, so a false answer is due to the
    // code and not to a missing file.
    std::ofstream(base / "x.dsc") << "outside";
    std::ofstream(base / "Roba.dsc") << "outside";
    std::u16string path;
    EXPECT_TRUE(goods->Main().HasDescription(MLib::MString<15>("A12"), path));
    EXPECT_EQ(sys::toUtf8(path), (base / "Robaex" / "A12.dsc").string());
    EXPECT_EQ(goods->Main().ReadDescription(MLib::MString<15>("A12")), "Opis");
    EXPECT_TRUE(goods->Main().HasPicture(MLib::MString<15>("A12"), path));
    // Set up after the valid reads and with no fault to inject, so it only counts the Open calls
    // of the loop. NEMA, a plain code without a file, must not cause one either.
    testing_support::ScopedFileFaults counting;
    for (const char* code : {"../x", "../../Roba", "a/b", "a\\b", "NEMA"}) {
        EXPECT_FALSE(goods->Main().HasDescription(MLib::MString<15>(code), path)) << code;
        EXPECT_FALSE(goods->Main().HasPicture(MLib::MString<15>(code), path)) << code;
        EXPECT_EQ(goods->Main().ReadDescription(MLib::MString<15>(code)), "") << code;
    }
    EXPECT_EQ(counting.io().calls(sys::FileCall::Open), 0) << "nothing outside the folder is opened";
}

TEST_F(GoodsTest, ReindexCodesTheReservedRecordsAndCorrectsUseCounts) {
    // Two live records coded "0" and a use count gone wrong, written past the
    // goods set with the keys an older program filed; "SP0000000001" is
    // taken already.
    AddArticle(*goods, {"SP0000000001", "Zauzet"});
    {
        CRobaSet second(year.Premises(2));  // apple in both premises
        second.GoToMaster(appleMaster);
        second.Write();
    }
    ROBA r;
    CRobaSetMain::ClearRecord(r);
    r.name = "Bez koda";
    // Going through the file itself leaves out the goods set's index work, so the test files the
    // keys for both indexes by hand.
    MLib::MFileRef& file = goods->Main().FileRef();
    // Apple, box and Zauzet are masters 1 to 3, so the two uncoded ones become 4 and 5.
    const int first = file.GetRecordCount() + 1;
    for (int n : {first, first + 1}) {
        file.WriteRecord(&r, n);
        goods->Main().CodeIndex().Insert(r.code, n);
        goods->Main().NameIndex().Insert(MLib::MString<8>("Bez kod"), n);
    }
    ROBA apple;
    file.ReadRecord(&apple, appleMaster);
    // The right count is 2, one per premises; 9 has to be corrected by counting, not kept.
    apple.useCount = 9;
    file.WriteRecord(&apple, appleMaster);

    EXPECT_TRUE(goods->Main().Reindex());
    file.ReadRecord(&r, first);
    EXPECT_EQ(std::string(r.code.view()), "SP0000000002") << "1 is taken";
    ROBA second;
    file.ReadRecord(&second, first + 1);
    EXPECT_EQ(std::string(second.code.view()), "SP0000000003");
    file.ReadRecord(&apple, appleMaster);
    EXPECT_EQ(ByValue(apple.useCount), 2);
    EXPECT_EQ(goods->Main().FindCode(r.code), first);
    ROBA box;
    file.ReadRecord(&box, boxMaster);
    EXPECT_EQ(ByValue(box.useCount), 1);
}

}  // namespace
