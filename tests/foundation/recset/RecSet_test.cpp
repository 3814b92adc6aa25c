/*
 * Exercises RecSetT over a file of fixed-size records numbered from one, where deleted records may
 * stay behind as blanks. Most tests describe the file as a string of 1s and 0s, build it with
 * Fill, perform one operation and compare the resulting numbers or the string read back by
 * Pattern. Changes are made with the write locks held in a LockSet. The rest covers the cache, the
 * exchange with a VariantMap, and the table descriptors that steer construction.
 */
#include "foundation/recset/RecSetT.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/recset/CLog.h"
#include "foundation/recset/LogRules.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/foundation/recset/FakeAcctContext.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"
#include "tests/support/ByValue.h"

namespace {

// A table over journal entries, with the search as asked.
class LogTable : public RecSetT<LOG> {
public:
    // The defaults leave the search off, so new records are appended, and use table 43, whose
    // descriptor needs no premises.
    LogTable(const DataLocation& location, int searchSwitch = 0, int mode = 0, int16_t tableId = 43)
        : RecSetT<LOG>(tableId, location) {
        OpenFile(u"Entries.dat", false);
        SetSearch(searchSwitch, mode);
    }
    const char16_t* GetShortName() const override { return u"Žurnal"; }
    const char16_t* GetLongName() const override { return u"Žurnal"; }
    const ColumnSet& GetColumns() const override { return CLog::Columns(); }
};

// A table value of 0 makes the entry blank even though company, record and event are filled in,
// which is how Fill produces its blanks.
LOG Entry(int16_t table, int32_t record = 1) {
    LOG e{};
    e.company = 1;
    e.table = table;
    e.record = record;
    e.event = 4;
    return e;
}

class RecSetTest : public ::testing::Test {
protected:
    DataLocation Location() const { return DataLocation::FromFolder(sys::fromUtf8(dir.path().string()), 1, 0); }
    // '1' a record in use, '0' a blank one.
    void Fill(LogTable& t, const std::string& pattern) {
        // The locks cover the whole fill and go when this set leaves scope, so the table is
        // unlocked again for the test that follows.
        LockSet locks;
        t.AddWriteLocks(locks);
        // WriteRecord is given its number and so bypasses the search for a free one. Each entry
        // also stores its own number in the record field, which lets a test tell which record it
        // has read.
        for (size_t i = 0; i < pattern.size(); ++i)
            t.WriteRecord(Entry(pattern[i] == '1' ? 3 : 0, static_cast<int32_t>(i + 1)), static_cast<int>(i + 1));
    }
    // The inverse of Fill. It reads up to the record count, so blanks that were cut off shorten
    // the string while blanks that were kept show as 0.
    std::string Pattern(LogTable& t) {
        std::string p;
        for (int n = 1; n <= t.GetRecordCount(); ++n) {
            LOG e;
            t.ReadRecord(e, n);
            p += RecordRules<LOG>::IsBlank(e) ? '0' : '1';
        }
        return p;
    }
    testing_support::TempDir dir;
};

TEST_F(RecSetTest, FindFreeRecNo) {
    // Mode 1 reuses the first gap, mode 2 only the blanks at the end. "0101" in mode 2 gives 5
    // because record 4 is in use, whereas "1100" gives 3, the first after record 2. With the
    // switch at 0 or 2 the same "1100" gives 5, its count of four plus one, so 1 is the value that
    // turns the search on.
    struct Case { int searchSwitch, mode; const char* records; int want; } cases[] = {
        {1, 1, "1011", 2},  // the first blank record
        {1, 1, "1001", 2},
        {1, 1, "111", 4},   // none blank: append
        {1, 1, "", 1},
        {1, 2, "1100", 3},  // after the last record in use
        {1, 2, "0101", 5},
        {1, 2, "000", 1},
        {1, 2, "", 1},
        {0, 1, "1011", 5},  // search off: always append
        {2, 1, "1011", 5},
        {2, 2, "1100", 5},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder; otherwise records of the case before would still be in
        // Entries.dat.
        testing_support::TempDir own;
        LogTable t(DataLocation::FromFolder(sys::fromUtf8(own.path().string()), 1, 0), c.searchSwitch, c.mode);
        Fill(t, c.records);
        EXPECT_EQ(t.FindFreeRecNo(), c.want) << c.searchSwitch << "/" << c.mode << " " << c.records;
    }
}

// Only a damaged prefix holds the last record number as its count: with
// the search on or off there is no number after it, and a new record is
// refused as a damaged file (cause 14) before anything is written.
TEST_F(RecSetTest, ACountAtTheLastRecordNumberIsRefused) {
    struct Case { int searchSwitch, mode; } cases[] = {{0, 0}, {1, 1}, {1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.searchSwitch) + "/" + std::to_string(c.mode));
        testing_support::TempDir own;
        LogTable t(DataLocation::FromFolder(sys::fromUtf8(own.path().string()), 1, 0), c.searchSwitch, c.mode);
        // Record 2 is blank, so in mode 1 a free number exists; the write must be refused all the
        // same.
        Fill(t, "10");
        const std::u16string path = own.file("Entries.dat");
        std::string bytes = testing_support::fileBytes(own.path() / "Entries.dat");
        // The first four bytes hold the record count. This is the largest int32_t, so adding one
        // to get the next number would overflow.
        testing_support::setValueAt<int32_t>(bytes, 0, 0x7FFFFFFF);
        testing_support::writeFileBytes(own.path() / "Entries.dat", bytes);

        LockSet locks;
        t.AddWriteLocks(locks);
        // With no current record Write has to look for a number, which is the step under test;
        // otherwise it would rewrite in place.
        t.Clear();
        t.Record() = Entry(5);
        try {
            t.Write();
            ADD_FAILURE() << "written";
        } catch (const MLib::MFileException& e) {
            EXPECT_EQ(e.Cause(), MLib::kEndOfFile);
            EXPECT_EQ(e.Path(), path);
        }
        // Released before the comparison, so that anything written on release would show up too.
        locks.UnlockAll();
        EXPECT_EQ(testing_support::fileBytes(own.path() / "Entries.dat"), bytes);
    }
}

TEST_F(RecSetTest, Delete) {
    // In "1001", deleting 4 also cuts records 3 and 2, which are blank, and stops at 1. In "111",
    // deleting 2 must not shorten the file, since record 3 would then lose its number.
    struct Case { const char* records; int which; const char* after; } cases[] = {
        {"1001", 4, "1"},   // the last goes with the blanks before it
        {"0001", 4, ""},
        {"1", 1, ""},
        {"111", 3, "11"},
        {"111", 2, "101"},  // a middle one is marked and kept
        {"111", 1, "011"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir own;
        LogTable t(DataLocation::FromFolder(sys::fromUtf8(own.path().string()), 1, 0));
        Fill(t, c.records);
        LockSet locks;
        t.AddWriteLocks(locks);
        t.GoTo(c.which);
        t.Delete();
        EXPECT_EQ(Pattern(t), c.after) << c.records << " - " << c.which;
        // Delete leaves no current record, so a following Write would add a record instead of
        // bringing the deleted one back.
        EXPECT_EQ(t.GetRecNo(), 0);
        EXPECT_TRUE(t.IsEmpty());
    }
}

TEST_F(RecSetTest, WriteTakesAFreeNumberForANewRecord) {
    LogTable t(Location(), RecSet::kSearchOn, RecSet::kFirstBlank);
    Fill(t, "101");
    LockSet locks;
    t.AddWriteLocks(locks);
    t.Clear();
    t.Record() = Entry(5, 77);
    // "101" has its gap at 2, so the new record goes there and the count stays at three.
    EXPECT_EQ(t.Write(), 2);
    EXPECT_EQ(t.GetRecNo(), 2);
    // Write makes the new record current. The second call therefore stays on 2 and does not search
    // again, which would have given 4.
    t.Record().event = 2;
    EXPECT_EQ(t.Write(), 2);  // rewritten in place
    t.GoTo(2);
    EXPECT_EQ(ByValue(t.Record().event), 2);
    EXPECT_EQ(ByValue(t.Record().record), 77);
}

TEST_F(RecSetTest, ReadAndGoToNothing) {
    LogTable t(Location());
    Fill(t, "1");
    // The buffer starts out in use, so the check below proves that reading number 0 blanks it and
    // does not just leave it alone.
    LOG buffer = Entry(9);
    EXPECT_EQ(t.ReadRecord(buffer, 0), 0);
    EXPECT_TRUE(RecordRules<LOG>::IsBlank(buffer));
    EXPECT_EQ(t.ReadRecord(buffer, 1), 1);
    EXPECT_EQ(ByValue(buffer.table), 3);

    t.GoTo(1);
    EXPECT_FALSE(t.IsEmpty());
    t.GoTo(0);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.GetRecNo(), 0);
}

TEST_F(RecSetTest, CacheHoldsTheRecordsInUseInOrder) {
    LogTable t(Location());
    // Records 2, 3 and 5 are in use; the cache keeps these numbers beside the data because its
    // positions do not match them.
    Fill(t, "0110100");
    const auto& cache = t.LoadCache();
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache[0].recNo, 2);
    EXPECT_EQ(cache[1].recNo, 3);
    EXPECT_EQ(cache[2].recNo, 5);
    EXPECT_EQ(ByValue(cache[2].record.record), 5);

    // Cached positions count from one here, unlike the vector's index: position 2 is cache[1],
    // record 3. Position 0 clears, and 4 is out of range with three entries.
    t.GoToCached(2);
    EXPECT_EQ(t.GetRecNo(), 3);
    EXPECT_TRUE(t.IsUnchanged());
    t.Record().user = 9;  // user and time are no change of an entry
    t.Record().time = 12345;
    EXPECT_TRUE(t.IsUnchanged());
    t.Record().event = 8;
    EXPECT_FALSE(t.IsUnchanged());
    // Clearing through the cache clears the saved copy too.
    t.GoToCached(0);
    EXPECT_EQ(t.GetRecNo(), 0);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.IsUnchanged());
    EXPECT_THROW(t.GoToCached(4), std::out_of_range);
}

TEST_F(RecSetTest, ACacheLoadThatFailsReleasesItsLock) {
    LogTable t(Location());
    Fill(t, "11111");
    testing_support::ScopedSleeper fast;
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    {
        // The first read succeeds and all later ones fail, so the load breaks off after it has
        // begun.
        testing_support::ScopedFileFaults faults(sys::FileCall::Read, 2, EIO, sys::FaultRepeat::FromThenOn);
        EXPECT_THROW(t.LoadCache(), MLib::MFileException);
    }
    EXPECT_EQ(t.FileRef().File()->GetLockLevel(), 0);
    EXPECT_EQ(t.FileRef().File()->GetCacheLevel(), 0);
    // With the faults gone a new load returns all five records, so the failed one left no partial
    // cache that passes for complete.
    EXPECT_EQ(t.LoadCache().size(), 5u);
}

TEST_F(RecSetTest, ConstructionFollowsTheTableDescriptor) {
    FakeAcctContext context;
    context.company = 1;
    context.AddPremises(2);
    DataLocation yearTable = DataLocation::WithPremises(Location(), 2);
    // The location claims to need premises, but the descriptor of table 43 overrides that with 0.
    // The premises record already attached stays.
    yearTable.SetNeedsPremises(1);
    LogTable journal(yearTable);
    EXPECT_EQ(journal.GetLocation().GetNeedsPremises(), 0);  // table 43
    EXPECT_NE(journal.GetLocation().GetPremisesRecord(), nullptr);
    EXPECT_EQ(journal.GetTableId(), 43);
    EXPECT_EQ(journal.GetRecordSize(), 20);
    EXPECT_EQ(journal.GetColumnSetKind(), 1);
    // The needs-premises flag does not count in this comparison, while the premises do: the same
    // folder without them is another location.
    EXPECT_TRUE(journal.SameLocation(DataLocation::WithPremises(Location(), 2)));
    EXPECT_FALSE(journal.SameLocation(Location()));

    const LogTable perPremises(Location(), 0, 0, 7);  // register receipts: one file per premises
    EXPECT_EQ(perPremises.GetLocation().GetNeedsPremises(), 1);
    EXPECT_EQ(perPremises.GetLocation().GetPremisesRecord(), nullptr);
    // Ids run from 0 to 44, so 45 is the first one without a descriptor.
    EXPECT_THROW(LogTable(Location(), 0, 0, 45), std::out_of_range);
}

TEST_F(RecSetTest, TheMapShowsAndFillsTheCurrentRecord) {
    LogTable t(Location());
    t.Record() = Entry(3, 42);
    VariantMap& map = t.GetVariantMap();
    // Find moves the map to the entry, and Value reads the entry it stands on, so the search has
    // to succeed first.
    ASSERT_EQ(map.Find(u"Rec"), 1);
    EXPECT_EQ(map.Value().GetInt(), 42);
    // Only two columns are supplied. The others must keep what the record holds, as the 42 checked
    // below does.
    VariantMap in;
    in[u"Type"] = MLib::MVariant::I2(38);
    in[u"User"] = MLib::MVariant::I4(7);
    t.FromVariantMap(in);
    EXPECT_EQ(ByValue(t.Record().table), 38);
    EXPECT_EQ(ByValue(t.Record().user), 7);
    EXPECT_EQ(ByValue(t.Record().record), 42);
    EXPECT_EQ(t.GetRecNo(), 0);
    EXPECT_EQ(t.GetRecordCount(), 0);  // nothing written
}

TEST(TableInfo, DescriptorsAndDocumentTypes) {
    // A descriptor's id equals its index, which is what allows TableInfo to be indexed directly by
    // table id.
    ASSERT_EQ(TableInfo.size(), 45u);
    for (size_t i = 0; i < TableInfo.size(); ++i)
        EXPECT_EQ(TableInfo[i].id, int(i));
    EXPECT_EQ(TableInfo[7].needsPremises, 1);
    EXPECT_EQ(TableInfo[3].companyFolder, 0);
    EXPECT_EQ(TableInfo[43].docType, 56);
    // Document type 56 leads back to table 43, the reverse of the descriptor checked above. Types
    // 1 and 99 both give 0.
    struct Case { int docType; int table; } cases[] = {{5, 7}, {21, 16}, {1, 0}, {10, 1}, {9, 4}, {56, 43}, {99, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(TableIdOfDocType(c.docType), c.table) << c.docType;
}

}  // namespace
