/*
 * Checks the premises records of a company at three levels: the switches computed from one record,
 * the record file "Objekti.dat", and the list object loaded from that file. The switch table needs
 * no files, while the other tests share a fixture that opens a year folder and adds one company.
 * They then add or delete premises through the fixture and look at the result through `CObjMnp`,
 * `CObjekatList` or the raw bytes. Position 0 runs through several tests as the default object,
 * which stands in where no live record exists.
 */
#include "accounting_db/Premises.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"

namespace {

using testing_support::AcctDbYear;
using testing_support::fileBytes;

TEST(CObjMnp, DerivedSwitches) {
    // J journal switch, K kind, V +444, W +448, B option bits.
    struct Case { int j, k, v, w, b; int s878, s882, s886, s890; } cases[] = {
        {1, 0, 0, 0, 0x0000, 1, 1, 1, 0},
        {1, 0, 0, 0, 0x0800, 1, 1, 1, 1},
        {1, 2, 1, 0, 0x0800, 1, 0, 1, 0},  // a kind counts through V = 1
        {1, 2, 2, 0, 0x0800, 0, 0, 1, 0},
        {0, 0, 1, 0, 0x0800, 0, 1, 2, 0},  // journal off: kind 0 is no register premises
        {0, 2, 0, 5, 0x0800, 0, 1, 3, 1},
        {0, 2, 0, 5, 0x0002, 0, 1, 3, 0},
        {0, 0, 0, 0, 0x0000, 0, 1, 2, 0},
        {7, 0, 0, 0, 0x8800, 1, 1, 1, 1},  // any J but 0; the sign bit of B is no obstacle
    };
    for (const auto& c : cases) {
        // Zero-initialised, so the four inputs below are the only fields that can make one row
        // differ from another.
        OBJEKAT rec{};
        rec.kind = static_cast<int16_t>(c.k);
        rec.value444 = c.v;
        rec.value448 = c.w;
        // 0x8800 is 34816, too large for `int16_t`; the cast stores -30720, which is how the last
        // row gets its sign bit set.
        rec.optionBits = static_cast<int16_t>(c.b);
        CObjMnp::DeriveSwitches(rec, c.j);
        EXPECT_EQ(ByValue(rec.derived878), c.s878) << c.j << c.k << c.v << c.w << c.b;
        EXPECT_EQ(ByValue(rec.derived882), c.s882) << c.j << c.k << c.v << c.w << c.b;
        EXPECT_EQ(ByValue(rec.derived886), c.s886) << c.j << c.k << c.v << c.w << c.b;
        EXPECT_EQ(ByValue(rec.derived890), c.s890) << c.j << c.k << c.v << c.w << c.b;
    }
}

class PremisesTest : public ::testing::Test {
protected:
    // The second text is 54 characters long, so a field that holds 39 has to cut it; later tests
    // look for that cut.
    void SetUp() override {
        db.Open();
        company = db.AddCompany({"Firma", "Firma d.o.o. sa jako dugim nazivom od preko 39 znakova",
                                 "Beograd", "100200300", "160-1-2"});
    }
    MLib::MPath Folder() const { return MLib::MPath(db.YearFolder()); }
    // Cuts record n, counted from 1, out of the bytes on disk: a 16-byte header, then records of
    // 2386 bytes, so record 3 starts at 16 + 2 * 2386 = 4788. The folder "001" is fixed, and a
    // start past the end of the file makes `substr` throw.
    std::string Record(int n) const {
        const std::string bytes = fileBytes(db.YearPath() / "001" / "Objekti.dat");
        return bytes.substr(16 + size_t(n - 1) * 2386, 2386);
    }

    AcctDbYear db;
    int company = 0;
};

TEST_F(PremisesTest, AddNewReusesTheFirstDeletedRecordAndCountsUp) {
    for (int i = 0; i < 4; ++i)
        db.AddPremises(company, {"P"});
    db.DeletePremises(company, 3);
    db.DeletePremises(company, 4);
    CObjMnp file(Folder(), company);
    // Deleting did not lower the header counter: four were added and two deleted, and it still
    // says 4.
    EXPECT_EQ(file.GetHeaderCounter(), 4);
    // Records 3 and 4 are both free, and the lower one is taken. The header counter goes up to 5
    // while the record count stays 4, so the two numbers part as soon as a record is reused.
    EXPECT_EQ(file.AddNew(), 3);
    EXPECT_EQ(file.GetHeaderCounter(), 5);
    EXPECT_EQ(file.GetRecordCount(), 4);

    // Read while `file` is still open, so the new record must already have reached the disk when
    // `AddNew` returned.
    const std::string rec = Record(3);
    OBJEKAT want;
    CObjekat::InitRecord(want);
    want.companyName1 = "Firma d.o.o. sa jako dugim nazivom od preko 39 znakova";
    want.companyName2 = "Beograd";
    want.bankAccount = "160-1-2";
    want.taxNumber = "100200300";
    want.value894 = 1;
    // Compares the whole record, so anything left over from the deleted premises would show.
    EXPECT_EQ(rec, std::string(reinterpret_cast<const char*>(&want), sizeof want));
    // Company name 1 starts at byte 2 and keeps 39 characters, with the terminating zero at byte
    // 41.
    EXPECT_EQ(std::string(rec.data() + 2, 39), std::string("Firma d.o.o. sa jako dugim nazivom od p"));
    EXPECT_EQ(rec[2 + 39], '\0');
}

TEST_F(PremisesTest, ListSortsByDisplayNameInByteOrder) {
    db.AddPremises(company, {"Zona"});
    db.AddPremises(company, {"Agora"});
    db.AddPremises(company, {"agora"});
    db.AddPremises(company, {"\xC8" "air"});
    // Would sort first if it were still listed, so the expected order also proves that a deleted
    // record is skipped.
    const int gone = db.AddPremises(company, {"Aaa"});
    db.AddPremises(company, {""});  // shows company name 1: "Firma ..."
    db.DeletePremises(company, gone);

    CObjekatList list(Folder());
    list.Load(company);
    std::vector<int> order;
    EXPECT_EQ(list.GetSortedIndexes(order), 5);
    // First bytes decide: A (0x41), F (0x46), Z (0x5A), a (0x61), then 0xC8. The last place of
    // record 4 needs bytes compared as unsigned; as signed values 0xC8 would be negative and come
    // first.
    EXPECT_EQ(order, (std::vector<int>{2, 6, 1, 3, 4}));
    EXPECT_EQ(list.GetAt(6).GetDisplayName(), u"Firma d.o.o. sa jako dugim nazivom od p");
    EXPECT_EQ(list.GetPremises(gone).GetNumber(), 0);  // deleted: the default object
    EXPECT_EQ(list.GetPremises(0).GetNumber(), 0);
    EXPECT_EQ(list.GetPremises(7).GetNumber(), 0);
    EXPECT_EQ(list.GetPremises(4).GetDisplayName(), u"Čair");
    EXPECT_TRUE(list.IsValid(0));
    EXPECT_FALSE(list.IsValid(gone));
    // The deleted record still counts here, unlike in the five sorted indexes.
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetHeaderCounter(), 6);
}

TEST_F(PremisesTest, PositionZeroCarriesTheCompanysTexts) {
    db.Context().SetCompanyAndPremises(company, 0);
    const CObjekat& def = db.Context().GetPremisesList().GetAt(0);
    EXPECT_EQ(def.GetMemo(1), "Firma d.o.o. sa jako dugim nazivom od p");
    EXPECT_EQ(def.GetMemo(2), "Beograd");
    EXPECT_EQ(def.GetMemo(3), "100200300");
    EXPECT_EQ(def.GetNumber(), 0);
    EXPECT_FLOAT_EQ(def.GetMaxChequeChangePct(), 15.0f);
}

TEST_F(PremisesTest, LoadKeepsTheObjectsThatSurviveAndACompanyChangeFreesThem) {
    db.AddPremises(company, {"A"});
    db.AddPremises(company, {"B"});
    CObjekatList list(Folder());
    list.Load(company);
    // Holding these pointers keeps the first objects alive, so a later object cannot get the same
    // address and the comparisons by pointer stay meaningful.
    const auto first = list.GetShared(1);
    const auto second = list.GetShared(2);

    db.AddPremises(company, {"C"});
    list.Load(company);  // grew
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetShared(1), first);
    EXPECT_EQ(list.GetShared(2), second);
    EXPECT_EQ(list.GetAt(3).GetName(), "C");

    {
        CObjMnp file(Folder(), company);
        LockSet locks;
        // The lock set is declared after the file, so it is destroyed first, and both are gone
        // before the list loads again.
        locks.AddWrite(file.File());
        file.File().Truncate(1);
    }
    list.Load(company);  // shrank
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetShared(1), first);
    EXPECT_EQ(list.GetShared(2), nullptr);
    EXPECT_EQ(second->GetName(), "B");  // still alive for whoever holds it

    const int other = db.AddCompany({"Druga"});
    db.AddPremises(other, {"X"});
    list.Load(other);
    EXPECT_NE(list.GetShared(1), first);
    EXPECT_EQ(list.GetAt(1).GetName(), "X");
    EXPECT_EQ(first->GetName(), "A");
    EXPECT_EQ(list.GetLoadedCompany(), other);
}

TEST_F(PremisesTest, AMissingFileGivesAnEmptyList) {
    CObjekatList list(Folder());
    // -1 means no company is loaded yet, as opposed to 0 for a loaded company without premises.
    EXPECT_EQ(list.GetCount(), -1);
    EXPECT_EQ(list.GetPremises(1).GetNumber(), 0);  // not loaded: still an object
    list.Load(company);
    EXPECT_TRUE(std::filesystem::exists(db.YearPath() / "001" / "Objekti.dat"));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeaderCounter(), 0);
    std::vector<int> order;
    EXPECT_EQ(list.GetSortedIndexes(order), 0);
    EXPECT_EQ(list.AddNew(company), 1);
    // The list counts the new record without another `Load`.
    EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(PremisesTest, ReadsDeriveTheSwitchesFromTheJournalSwitch) {
    const int n = db.AddPremises(company, {"P", 0, CObjekat::kOptionForRegisters});
    CObjMnp file(Folder(), company);
    // The test sets no derived switch itself; they are there after `GoTo`, for a stored record as
    // well as for position 0.
    file.GoTo(n);
    EXPECT_EQ(file.GetDerived(890), 1);  // a new "MnCfg.dat" journals
    EXPECT_EQ(file.GetDerived(886), 1);
    file.GoTo(0);
    EXPECT_EQ(file.GetDerived(882), 1);
    EXPECT_EQ(file.GetNumber(), 0);
}

}  // namespace
