// The shared reindex routine through a fixture table with two indexes.
#include <gtest/gtest.h>

#include "platform/sys/utf.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/accounting_db/IndexTestKit.h"
#include "tests/support/ScopedFileFaults.h"

using namespace index_test;

namespace {

// The headless window, with what it showed kept after it closed.
struct ProgressLog {
    std::u16string title, status;
    int bars = 0;
    int opened = 0;
    bool open = false;
};

// Reindex destroys its window before returning, so the destructor copies the title and status into
// the log, where the test can still read them.
class LoggedProgress : public HeadlessProgressWindow {
public:
    LoggedProgress(ProgressWindow** slot, ProgressLog& log) : HeadlessProgressWindow(slot, true), log_(log) {
        log_.open = true;
        ++log_.opened;
    }
    ~LoggedProgress() override {
        log_.title = title;
        log_.status = status;
        log_.open = false;
    }

protected:
    void ShowBar(int percent) override {
        // 0 and 100 are left out, so only the steps in between count: with 700 records the
        // percentage goes through 1 to 99, which gives 99.
        if (percent > 0 && percent < 100)
            ++log_.bars;
    }

private:
    ProgressLog& log_;
};

// While this lives, progress windows come from the lambda. It holds the log by reference, so the
// log must be declared first and outlive it.
class ScopedProgressLog {
public:
    explicit ScopedProgressLog(ProgressLog& log)
        : scope_([&log](ProgressWindow** slot, bool) { return new LoggedProgress(slot, log); }) {}

private:
    ScopedProgressWindowFactory scope_;
};

class ReindexTest : public ::testing::Test {
protected:
    // All adds come before the deletes, so record i holds number i % 40 and code K(i % 70).
    // Records 5, 14, 23 and so on are then blank, 78 of them when n is 700.
    void Fill(FixtureTable& table, int n) {
        LockSet update;
        table.AddWriteLocks(update);
        for (int i = 1; i <= n; ++i)
            table.Add(i % 40, "K" + std::to_string(i % 70));
        for (int r = 5; r <= n; r += 9)
            table.Delete(r);
    }
    testing_support::TempDir dir;
};

TEST_F(ReindexTest, RebuildsEveryIndexFromTheRecords) {
    FixtureTable table(dir.folder());
    Fill(table, 700);
    // Scramble the indexes: the rebuild must not look at them.
    {
        LockSet update;
        table.AddWriteLocks(update);
        // Record r gets a second, stray entry under the key r - 1, for records 1 to 300. The code
        // index is damaged the other way: record 3 loses its entry.
        for (int i = 0; i < 300; ++i)
            table.numbers.Insert(i, 1 + i);
        table.codes.Remove(MLib::MString<15>("K3"), 3);
    }
    ASSERT_TRUE(table.CheckNumbers().HasErrors());

    ProgressLog log;
    ScopedProgressLog logged(log);
    ProgressWindow* slot = nullptr;
    EXPECT_EQ(table.Reindex(&slot), 1);
    EXPECT_EQ(log.title, u"Fiksture");
    EXPECT_EQ(log.status, u"Reindeksiranje fikstura");
    EXPECT_EQ(log.bars, 99) << "the bar moved by 1 % per 7 records";
    EXPECT_FALSE(log.open) << "the scope ended";
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(table.file.File()->GetLockLevel(), 0);
    EXPECT_EQ(table.numbers.Handle().File()->GetLockLevel(), 0);

    const IndexCheckReport numbers = table.CheckNumbers();
    EXPECT_TRUE(numbers.Clean()) << numbers.Text();
    EXPECT_TRUE(table.CheckCodes().Clean()) << table.CheckCodes().Text();
    // Blank records are listed under key 0 in the number index only.
    EXPECT_EQ(RecordsOf(WalkFrom(table.numbers, 0)).front(), 5);
    // K5 belongs to records 5, 75, 145 and so on. Record 5 was deleted, so the first live one is
    // 75.
    EXPECT_EQ(table.codes.Find(MLib::MString<15>("K5")), 75);
    // Every record filed once, blank ones under 0.
    EXPECT_EQ(numbers.entries, 700);
}

TEST_F(ReindexTest, NoRecordsLeaveEmptyIndexes) {
    FixtureTable table(dir.folder());
    table.Add(1, "A");
    // The record file is emptied behind the indexes, which still hold the entry of record 1.
    // Reindex must drop it even though there is no record to read.
    table.file.Truncate(0);
    EXPECT_EQ(table.Reindex(), 1);
    EXPECT_EQ(fileBytes(dir.file("FixNr.idx")), le32({0, 1016, 4, 0}));
    EXPECT_EQ(fileBytes(dir.file("FixCd.idx")), le32({0, 1020, 4, 0}));
}

TEST_F(ReindexTest, FailureWhileReadingLeavesTheIndexesAndReleasesEverything) {
    {
        FixtureTable table(dir.folder());
        Fill(table, 200);
    }
    // The record file claims more records than it holds.
    std::string records = fileBytes(dir.file("Fix.dat"));
    // Only 120 of the 200 records remain after the 12 leading bytes, so the read fails partway,
    // with the window already open.
    records.resize(12 + 120 * FixtureTable::kRecordSize);
    writeFileBytes(dir.file("Fix.dat"), records);
    const std::string numbers = fileBytes(dir.file("FixNr.idx"));
    const std::string codes = fileBytes(dir.file("FixCd.idx"));

    FixtureTable table(dir.folder());
    ProgressLog log;
    ScopedProgressLog logged(log);
    ProgressWindow* slot = nullptr;
    EXPECT_THROW(table.Reindex(&slot), MLib::MFileException);
    // The exception leaves through Reindex, so the slot, the window and, below, the lock and cache
    // levels show that unwinding gave everything back.
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(fileBytes(dir.file("FixNr.idx")), numbers);
    EXPECT_EQ(fileBytes(dir.file("FixCd.idx")), codes);
    EXPECT_EQ(log.opened, 1);
    EXPECT_FALSE(log.open);
    for (MLib::MFile* f : {table.file.File(), table.numbers.Handle().File(), table.codes.Handle().File()}) {
        EXPECT_EQ(f->GetLockLevel(), 0) << sys::toUtf8(f->GetPath());
        EXPECT_EQ(f->GetCacheLevel(), 0);
    }
}

// A disk too full for the rebuilt indexes fails the reindex before any
// index is cut: both stay as they were, and the next reindex works.
TEST_F(ReindexTest, AFullDiskLeavesTheOldIndexesWhole) {
    testing_support::TempDir dir;
    FixtureTable table(dir.folder());
    Fill(table, 300);
    const std::string numbers = fileBytes(dir.file("FixNr.idx")), codes = fileBytes(dir.file("FixCd.idx"));
    // The fault hits the first Reserve call, then the second. In the second round one reservation
    // has already succeeded, yet neither index may have changed.
    for (int nth : {1, 2}) {
        testing_support::ScopedFileFaults full(sys::FileCall::Reserve, nth, ENOSPC);
        try {
            table.Reindex();
            ADD_FAILURE() << "a full disk was not reported";
        } catch (const MLib::FileError& e) {
            EXPECT_EQ(e.Cause(), MLib::kDiskFull);
        }
        EXPECT_EQ(fileBytes(dir.file("FixNr.idx")), numbers) << nth;
        EXPECT_EQ(fileBytes(dir.file("FixCd.idx")), codes) << nth;
    }
    EXPECT_EQ(table.Reindex(), 1);
    EXPECT_TRUE(table.CheckNumbers().Clean());
    EXPECT_TRUE(table.CheckCodes().Clean());
}

}  // namespace
