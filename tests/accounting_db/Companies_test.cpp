/*
 * Checks the company file at three levels: CPredMnp adds, deletes and saves numbered records,
 * CPreduzece reads the fields of one record, and CPreduzeceList loads the file for sorting and
 * lookup. Each test that needs a file gets its own temporary folder and checks results through the
 * objects, the raw bytes or a second object on the same file. Record numbers start at 1, and 0
 * stands for a default object that is not in the file. Where a test writes through a separate
 * CPredMnp, it calls Load before reading the list.
 */
#include "accounting_db/Companies.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/mlib/NumberedName.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileBytes;
using testing_support::TempDir;
using testing_support::valueAt;

// Record n starts at 16 + (n - 1) * 1022, so the first one is at byte 16.
constexpr size_t kPrefix = 12 + 4;  // record-file prefix and the header block

MLib::MPath FolderOf(const TempDir& dir) { return MLib::MPath(sys::fromUtf8(dir.path().string())); }

// Each row runs in a fresh folder. Deleting the last record shortens the file, and flagged records
// left at its end go too: after three adds, deleting 2 only flags it, then deleting 3 removes both
// and leaves one record.
TEST(CPredMnp, AddAndDeleteSequences) {
    // ops: 0 adds a company, n > 0 deletes company n.
    struct Case {
        const char* what;
        std::vector<int> ops;
        std::vector<int> added;       // numbers the adds returned
        int count;                    // records in the file
        // Falls below count when a flagged record stays inside the file, as in the second row with
        // 3 records and 2 live.
        int header;                   // live companies
        std::vector<int> deleted;     // deleted flags of records 1..count
    } cases[] = {
        {"delete the last", {0, 0, 0, 3}, {1, 2, 3}, 2, 2, {0, 0}},
        {"delete a middle one", {0, 0, 0, 2}, {1, 2, 3}, 3, 2, {0, 1, 0}},
        {"the next add reuses it", {0, 0, 0, 2, 0}, {1, 2, 3, 2}, 3, 3, {0, 0, 0}},
        {"the last after a deleted one cuts both", {0, 0, 0, 2, 3}, {1, 2, 3}, 1, 1, {0}},
        {"the only one empties the file", {0, 1}, {1}, 0, 0, {}},
        {"the first deleted record is reused first", {0, 0, 0, 0, 3, 2, 0}, {1, 2, 3, 4, 2}, 4, 3, {0, 0, 1, 0}},
        {"deleting a deleted one again keeps the count", {0, 0, 0, 2, 2}, {1, 2, 3}, 3, 2, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        CPredMnp file(FolderOf(dir));
        std::vector<int> added;
        for (int op : c.ops) {
            if (op == 0)
                added.push_back(file.AddNew());
            else
                file.Delete(op);
        }
        EXPECT_EQ(added, c.added) << c.what;
        EXPECT_EQ(file.GetRecordCount(), c.count) << c.what;
        EXPECT_EQ(file.GetHeaderCounter(), c.header) << c.what;
        // The size must match exactly, so cut records have to leave the file: two records take 16
        // + 2 * 1022 = 2060 bytes.
        EXPECT_EQ(fs::file_size(dir.path() / "Pred.dat"), kPrefix + size_t(c.count) * 1022) << c.what;
        std::vector<int> deleted;
        for (int n = 1; n <= file.GetRecordCount(); ++n) {
            file.GoTo(n);
            deleted.push_back(file.IsDeleted());
        }
        EXPECT_EQ(deleted, c.deleted) << c.what;
        // Covers deleted companies as well, so a deletion has to leave the company's folder in
        // place.
        for (int n : c.added)
            EXPECT_TRUE(fs::is_directory(dir.path() / sys::toUtf8(MLib::MakeNumberedName(u"XXX", n))))
                << c.what << " " << n;
    }
}

TEST(CPredMnp, ANewCompanyHasTheDefaultBytesAndItsFolder) {
    TempDir dir;
    {
        // The block ends the file object's life before the raw bytes are read.
        CPredMnp file(FolderOf(dir));
        // Twelve adds reach a two-digit number, which shows the padding of the folder name to
        // "012".
        for (int i = 0; i < 12; ++i)
            file.AddNew();
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "012"));
    const std::string bytes = fileBytes(dir.path() / "Pred.dat");
    ASSERT_EQ(bytes.size(), kPrefix + 12 * 1022u);
    EXPECT_EQ(valueAt<int32_t>(bytes, 0), 12);  // record count
    EXPECT_EQ(valueAt<int32_t>(bytes, 12), 12); // header block: live companies
    std::string want(1022, '\0');
    want[186] = 4;
    want[190] = 1;
    // The whole twelfth record, from byte 16 + 11 * 1022 = 11258, is compared, so a stray nonzero
    // byte anywhere in it fails too.
    EXPECT_EQ(bytes.substr(kPrefix + 11 * 1022), want);
}

TEST(CPredMnp, SaveWritesTheCurrentRecordOnlyWhenItHasANumber) {
    TempDir dir;
    CPredMnp file(FolderOf(dir));
    file.Record().name = "Ignored";
    file.Save();  // number 0: the default record is no record of the file
    EXPECT_EQ(file.GetRecordCount(), 0);
    // AddNew returns the number, and GoTo makes that record current, which is what lets the next
    // Save write it.
    file.GoTo(file.AddNew());
    file.Record().name = "Alfa";
    file.Save();
    // A second object has to get the name from the file, not from the first one's memory.
    CPredMnp again(FolderOf(dir));
    again.GoTo(1);
    EXPECT_EQ(again.GetName(), "Alfa");
}

// A value written at its offset of the record layout must come back
// through its accessor; callers never index the record by raw offset.
TEST(CPreduzece, AccessorsReadTheirOffsets) {
    // Zeroed first, so each string written below is terminated and the bytes between them are
    // known.
    PREDUZECE rec{};
    char* raw = reinterpret_cast<char*>(&rec);
    const int32_t one = 1;
    std::memcpy(raw + 0, &one, 4);
    std::strcpy(raw + 4, "Kratko ime");
    std::strcpy(raw + 26, "Naziv jedan");
    std::strcpy(raw + 66, "Naziv dva");
    std::strcpy(raw + 106, "160-1234-56");
    std::strcpy(raw + 146, "100200300");
    CPreduzece c;
    c.Record() = rec;
    EXPECT_TRUE(c.IsDeleted());
    EXPECT_TRUE(c.HasName());
    EXPECT_EQ(c.GetName(), "Kratko ime");
    EXPECT_EQ(c.GetName1(), "Naziv jedan");
    EXPECT_EQ(c.GetName2(), "Naziv dva");
    EXPECT_EQ(c.GetBankAccount(), "160-1234-56");
    EXPECT_EQ(c.GetTaxNumber(), "100200300");
    // A name that fills its 22 bytes without a terminator stays within them.
    std::memset(raw + 4, 'Z', 22);
    // c holds its own copy of the record, so the change made through raw has to be assigned again.
    c.Record() = rec;
    // The next field starts right behind, at 4 + 22 = 26, so a read without a length limit would
    // run on into "Naziv jedan".
    EXPECT_EQ(c.GetName(), std::string(22, 'Z'));
}

class CPreduzeceListTest : public ::testing::Test {
protected:
    int Add(const char* name) {
        CPredMnp file(FolderOf(dir));
        const int n = file.AddNew();
        file.GoTo(n);
        file.Record().name = name;
        file.Save();
        return n;
    }
    TempDir dir;
};

// The adds get numbers 1 to 6 in this order and 3 is then deleted. That leaves Alfa 2, Alfa 6,
// Zeta 1, alfa 4 and 5, with capitals before small letters.
TEST_F(CPreduzeceListTest, SortsLiveCompaniesInByteOrder) {
    Add("Zeta");
    Add("Alfa");
    const int gone = Add("Aaa");
    Add("alfa");
    // The literal is split because a hex escape would otherwise take in the "a" as another digit.
    // The byte has to compare as unsigned to sort last; as a signed char it would be negative and
    // come first.
    Add("\xC8" "air");  // "Čair" in code page 1250, above every ASCII letter
    Add("Alfa");        // equal names keep their file order
    CPredMnp(FolderOf(dir)).Delete(gone);

    CPreduzeceList list(FolderOf(dir));
    list.Load();
    std::vector<int> order;
    EXPECT_EQ(list.GetSortedIndexes(order), 5);
    EXPECT_EQ(order, (std::vector<int>{2, 6, 1, 4, 5}));
    // The deleted record is in the middle, so the file keeps all six while the header counts five
    // live ones.
    EXPECT_EQ(list.GetCount(), 6);
    EXPECT_EQ(list.GetHeaderCounter(), 5);
    EXPECT_TRUE(list.IsValid(1));
    EXPECT_FALSE(list.IsValid(gone));
    // 0 and 7 lie just outside the valid range 1..6.
    EXPECT_FALSE(list.IsValid(0));
    EXPECT_FALSE(list.IsValid(7));
    EXPECT_TRUE(list.GetAt(gone).IsDeleted());  // deleted ones are loaded too
}

TEST_F(CPreduzeceListTest, AMissingFileGivesOnlyTheDefaultObject) {
    CPreduzeceList list(FolderOf(dir));
    list.Load();
    EXPECT_TRUE(fs::exists(dir.path() / "Pred.dat"));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeaderCounter(), 0);
    EXPECT_EQ(list.GetAt(0).GetNumber(), 0);
    // Starts with a stale entry to show that the call empties the vector even when there is
    // nothing to sort.
    std::vector<int> order{9};
    EXPECT_EQ(list.GetSortedIndexes(order), 0);
    EXPECT_TRUE(order.empty());
}

TEST_F(CPreduzeceListTest, CurrentOutsideTheListIsTheDefaultObject) {
    Add("Alfa");
    CPreduzeceList list(FolderOf(dir));
    list.Load();
    // A valid company is selected first, so the loop shows that a bad number replaces it rather
    // than leaving it current. With one company, 2 is the nearest number past the end.
    list.SetCurrent(1);
    EXPECT_EQ(list.GetCurrent().GetName(), "Alfa");
    for (int n : {2, 9, -1}) {
        list.SetCurrent(n);
        EXPECT_EQ(list.GetCurrent().GetNumber(), 0) << n;
        EXPECT_FALSE(list.GetCurrent().HasName()) << n;
    }
    // An empty list, never loaded, too.
    EXPECT_FALSE(CPreduzeceList().GetCurrent().HasName());
}

TEST_F(CPreduzeceListTest, AddNewAndSaveGoThroughTheFile) {
    CPreduzeceList list(FolderOf(dir));
    EXPECT_EQ(list.AddNew(), 1);
    EXPECT_EQ(list.AddNew(), 2);
    EXPECT_EQ(list.GetCount(), 2);  // reloaded
    EXPECT_EQ(list.GetHeaderCounter(), 2);

    CPredMnp file(FolderOf(dir));
    file.GoTo(2);
    file.Record().name = "Beta";
    file.Save();
    // Without this Load the list would still hold the record from before the rename, and the Save
    // below would write that over "Beta".
    list.Load();
    EXPECT_EQ(list.GetAt(2).GetName(), "Beta");
    list.Save(2);  // writes back what the list holds
    file.GoTo(2);
    EXPECT_EQ(file.GetName(), "Beta");
}

}  // namespace
