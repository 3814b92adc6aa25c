// The record types of the engine's accounting tables: what is blank, what a
// deletion leaves, what counts as a change and what a new record holds.
#include <cstring>
#include <gtest/gtest.h>

#include "accounting_db/DobZadRecord.h"
#include "accounting_db/IsoMeraRecord.h"
#include "accounting_db/PorezRecord.h"
#include "foundation/recset/RecSetT.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"

namespace {

// Smallest concrete record set over T: it supplies the three overrides and opens its file at once.
// kFirstBlank is what lets a later Write take the first blank record instead of growing the file.
template <class T>
class Table : public RecSetT<T> {
public:
    Table(int16_t id, const DataLocation& location, const char16_t* file, bool companyFolder, int search)
        : RecSetT<T>(id, location) {
        this->OpenFile(file, companyFolder);
        this->SetSearch(search, RecSet::kFirstBlank);
    }
    const char16_t* GetShortName() const override { return u""; }
    const char16_t* GetLongName() const override { return u""; }
    const ColumnSet& GetColumns() const override {
        // The set is built from a pointer to this vector and returned by reference, so both are
        // static.
        static const std::vector<RecSetColumn> none;
        static const ColumnSet set(1, &none);
        return set;
    }
};

class RecordRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.Open();
        db.AddCompany({"Firma"});
        db.Context().SetCompanyAndPremises(1, 0);
    }
    testing_support::AcctDbYear db{2024};
};

TEST_F(RecordRulesTest, ANewSupplierDebtIsOfKind3OnTheDefaultDocumentDate) {
    const MLib::CTime now(2025, 2, 10, 9, 0, 0);  // the database's year lies before
    DOBZAD r;
    {
        const sys::ScopedClock pinned([t = now.GetTime()] { return t; });
        std::memset(static_cast<void*>(&r), 0x77, sizeof r);  // every byte, not only the fields
        RecordRules<DOBZAD>::SetEmpty(r);
    }

    // The comparison covers the whole record, so it also pins the size at 170 bytes and requires
    // SetEmpty to zero the bytes no field names. Only the kind at 4 and the two dates at 110 and
    // 114 differ from zero.
    std::string want(170, '\0');
    want[4] = 3;
    // The pinned clock says February 2025, outside the database's year 2024, so the default date
    // is that year's last day and not today.
    const int32_t date = static_cast<int32_t>(MLib::CTime(2024, 12, 31, 0, 0, 0).GetTime());
    std::memcpy(want.data() + 110, &date, 4);
    std::memcpy(want.data() + 114, &date, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), sizeof r), want);
    // A nonzero kind and nonzero dates do not make a record used: IsBlank accepts what SetEmpty
    // leaves.
    EXPECT_TRUE(RecordRules<DOBZAD>::IsBlank(r));
}

TEST_F(RecordRulesTest, ADeletedMiddleRecordReadsBlankByItsType) {
    const DataLocation location = db.Context().GetLocation();
    {
        Table<POREZ> taxes(3, location, u"Porez.dat", false, RecSet::kSearchOn);
        LockSet locks;
        taxes.AddWriteLocks(locks);
        for (int i = 0; i < 3; ++i) {
            taxes.Clear();
            taxes.Record().rate = 20.0f;
            taxes.Write();
        }
        taxes.GoTo(2);
        taxes.Delete();
        POREZ r;
        taxes.ReadRecord(r, 2);
        // Deleting a tax only marks it: erased turns 1, the rate stays 20, and the count stays 3
        // while record 2 becomes the free one.
        EXPECT_EQ(ByValue(r.erased), 1);
        EXPECT_EQ(ByValue(r.rate), 20.0f);
        EXPECT_EQ(taxes.GetRecordCount(), 3);
        EXPECT_EQ(taxes.FindFreeRecNo(), 2);
    }
    {
        Table<DOBZAD> debts(9, location, u"DobZad.dat", true, 0);
        LockSet locks;
        debts.AddWriteLocks(locks);
        for (int i = 1; i <= 2; ++i) {
            debts.Clear();
            debts.Record().partner = i;
            debts.Write();
        }
        debts.GoTo(1);
        debts.Delete();
        DOBZAD r;
        debts.ReadRecord(r, 1);
        // A deleted debt reads back with partner 0, and the cache then loads only the other
        // record.
        EXPECT_EQ(ByValue(r.partner), 0);
        EXPECT_EQ(debts.LoadCache().size(), 1u);
        EXPECT_TRUE(std::filesystem::exists(db.YearPath() / "001" / "DobZad.dat"));
    }
}

TEST_F(RecordRulesTest, AUnitChangedOnlyInCaseIsUnchangedAndADeletedOneIsReused) {
    Table<ISO_MERA> units(38, db.Context().GetLocation(), u"OsnJM.dat", false, RecSet::kSearchOn);
    LockSet locks;
    units.AddWriteLocks(locks);
    for (const char* u : {"kom", "kg", "l"}) {
        units.Clear();
        units.Record().unit = u;
        units.Write();
    }
    units.LoadCache();
    units.GoToCached(2);
    units.Record().unit = "KG";
    EXPECT_TRUE(units.IsUnchanged());
    units.Record().unit = "g";
    EXPECT_FALSE(units.IsUnchanged());

    units.GoTo(2);
    units.Delete();
    ISO_MERA r;
    // The buffer starts nonzero, so four zero bytes after the read must come from the file.
    std::memset(static_cast<void*>(&r), 0x55, sizeof r);
    units.ReadRecord(r, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r), 4), std::string(4, '\0'));
    // No Clear comes between Delete and this write. Write returning 2, not 4, shows that the blank
    // slot is reused before the file grows.
    units.Record().unit = "m";
    EXPECT_EQ(units.Write(), 2);
}

}  // namespace
