/*
 * Checks that a table built on RecSetLOGT makes each change together with its journal entry, or
 * leaves neither file locked. Tests write and delete through Table, then read the journal back
 * through CLog at the same location and compare the entries in order. The locking tests inject
 * file errors and look at the lock and cache levels of both files. The fixture's context supplies
 * the journal switch.
 */
#include "foundation/recset/RecSetLOGT.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "foundation/recset/LogRules.h"
#include "platform/sys/clock.h"
#include "tests/foundation/recset/JournalFixture.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

using testing_support::JournalFixture;

namespace {

// A journaled table whose records are journal-shaped entries of their own
// file (blank when their table field is 0).
class Table : public RecSetLOGT<LOG> {
public:
    // Tables made without a file name share Entries.dat within one location; a test with two
    // tables must name a second file to keep their records apart.
    Table(int16_t tableId, const DataLocation& location, std::u16string_view file = u"Entries.dat")
        : RecSetLOGT<LOG>(tableId, location) {
        OpenFile(file, false);
    }
    const char16_t* GetShortName() const override { return u"T"; }
    const char16_t* GetLongName() const override { return u"T"; }
    // Both objects are static because the set refers to the vector by address and the caller
    // receives a reference to the set.
    const ColumnSet& GetColumns() const override {
        static const std::vector<RecSetColumn> columns;
        static const ColumnSet set(1, &columns);
        return set;
    }
    // Writes a fresh record, or rewrites record n.
    int Put(int n, int32_t value) {
        // GoTo(0) leaves no current record, so Write adds one and returns its new number; with
        // another n it rewrites that record. The table value of 1 only keeps the record from being
        // blank and is not the id the journal reports.
        GoTo(n);
        Record().table = 1;
        Record().record = value;
        return Write();
    }
};

constexpr int64_t kNow = 1718000000;

class JournaledTable : public JournalFixture {
protected:
    // Reads through a CLog of its own rather than through the table under test.
    std::vector<LogChange> Entries() {
        CLog log(Location());
        return log.CollectChanges(1, 1, false);
    }
};

TEST_F(JournaledTable, WriteAndDeleteEachAddOneEntry) {
    // A fixed clock lets the time of each entry be compared exactly.
    const sys::ScopedClock clock([] { return kNow; });
    Table t(3, Location(1, 1));
    // One entry per call, in call order. The last Delete removes two records from the file, since
    // record 1 is already blank, yet it journals only record 2, the one it was asked to delete.
    struct Step { const char* what; int16_t event; int32_t record; } want[] = {
        {"new", log_event::kAdded, 1}, {"new", log_event::kAdded, 2}, {"existing", log_event::kChanged, 1},
        {"delete other", log_event::kDeleted, 1}, {"delete last", log_event::kDeleted, 2},
    };
    EXPECT_EQ(t.Put(0, 10), 1);
    EXPECT_EQ(t.Put(0, 20), 2);
    EXPECT_EQ(t.Put(1, 11), 1);
    t.GoTo(1);
    t.Delete();
    EXPECT_EQ(t.GetRecordCount(), 2) << "an inner record is only blanked";
    t.GoTo(2);
    t.Delete();
    EXPECT_EQ(t.GetRecordCount(), 0) << "the last record goes with the blank ones before it";

    const auto entries = Entries();
    ASSERT_EQ(entries.size(), std::size(want));
    for (size_t i = 0; i < entries.size(); ++i) {
        const LOG e = entries[i].record;
        // The unary plus makes a plain value, so EXPECT_EQ does not bind a reference to the
        // record's field.
        EXPECT_EQ(+e.event, want[i].event) << want[i].what;
        EXPECT_EQ(+e.record, want[i].record) << want[i].what;
        EXPECT_EQ(+e.table, 3) << want[i].what;
        EXPECT_EQ(+e.company, 1);
        EXPECT_EQ(+e.premises, t.GetLocation().GetPremises());
        EXPECT_EQ(+e.user, 7) << "the logged-in user";
        EXPECT_EQ(+e.time, kNow);
    }
    EXPECT_EQ(t.Journal().FileRef().File()->GetLockLevel(), 0);
    EXPECT_EQ(t.FileRef().File()->GetLockLevel(), 0);
}

TEST_F(JournaledTable, JournalSwitchOffKeepsOnlyTheAlwaysJournaledTable) {
    context.journalSwitch = 0;
    Table other(3, Location());
    // Its own file keeps this write out of the record count checked for the other table.
    Table partners(CLog::kAlwaysJournaledTable, Location(), u"Partners.dat");
    other.Put(0, 1);
    other.GoTo(1);
    other.Delete();
    partners.Put(0, 1);
    EXPECT_EQ(other.GetRecordCount(), 0) << "the change itself is made";
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(+entries[0].record.table, CLog::kAlwaysJournaledTable);
    EXPECT_EQ(+entries[0].record.event, log_event::kAdded);
}

// A delete with no current record removes nothing, so it names nothing in
// the journal either.
TEST_F(JournaledTable, DeleteWithoutACurrentRecordJournalsNothing) {
    Table t(3, Location());
    t.Put(0, 10);
    // Put leaves record 1 current, so it has to be dropped before Delete has nothing to work on.
    t.Clear();
    EXPECT_THROW(t.Delete(), MLib::MFileException);
    EXPECT_EQ(t.GetRecordCount(), 1);
    EXPECT_EQ(Entries().size(), 1u) << "only the write";
}

// With every lock after the first refused, only the file registered first
// is held: the table's, never the journal's.
TEST_F(JournaledTable, TableIsLockedBeforeTheJournal) {
    Table t(3, Location());
    t.Put(0, 1);  // both files exist and are open
    // Refusing the retry ends the wait for a busy file, and the empty sleeper keeps that wait from
    // taking real time.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    // Declared outside the fault scope so that the lock it did get is still held when the levels
    // are checked.
    LockSet locks;
    {
        // The first SetLock call succeeds and each later one reports a busy file, so lock order
        // shows in which file ends up at level 1.
        testing_support::ScopedFileFaults busy(sys::FileCall::SetLock, 2, EAGAIN, sys::FaultRepeat::FromThenOn);
        try {
            // The exception is swallowed because only the locks left held matter here.
            t.AddWriteLocks(locks);
        } catch (const std::exception&) {
        }
    }
    EXPECT_EQ(t.FileRef().File()->GetLockLevel(), 1);
    EXPECT_EQ(t.Journal().FileRef().File()->GetLockLevel(), 0);
}

// A failed update leaves no lock or cache behind on either file.
TEST_F(JournaledTable, LocksAreReleasedWhenAWriteFails) {
    Table t(3, Location());
    t.Put(0, 1);
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    int failed = 0;
    // Each round fails a different write call of the update, so the error strikes at different
    // stages. Record 1 exists already, which makes every Put a rewrite.
    for (int nth = 1; nth <= 3; ++nth) {
        {
            testing_support::ScopedFileFaults full(sys::FileCall::Write, nth, ENOSPC);
            try {
                t.Put(1, nth);
            } catch (const std::exception&) {
                ++failed;
            }
        }
        // The fault scope has ended by now, so the levels show what the failed update itself left
        // behind.
        EXPECT_EQ(t.FileRef().File()->GetLockLevel(), 0) << nth;
        EXPECT_EQ(t.Journal().FileRef().File()->GetLockLevel(), 0) << nth;
        EXPECT_EQ(t.FileRef().File()->GetCacheLevel(), 0) << nth;
        EXPECT_EQ(t.Journal().FileRef().File()->GetCacheLevel(), 0) << nth;
    }
    // An update need not reach the third write, so no single round is required to fail; this only
    // ensures that the faults struck at least once.
    EXPECT_GT(failed, 0);
}

}  // namespace
