/*
 * Tests the journal file through CLog: appending entries, their bytes on disk, the two scans that
 * collect changes, and the column descriptions. Entries go in through the fixture's helpers, which
 * hold the log's write locks during the append, and come back as counts, raw bytes or lists of
 * changes. Entry numbers start at 1 and follow the order of appending, so the order inside a Fill
 * call is part of what a test expects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "foundation/recset/CLog.h"
#include "platform/sys/clock.h"
#include "tests/foundation/recset/JournalFixture.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ByValue.h"

using testing_support::JournalFixture;

namespace {

class Journal : public JournalFixture {
protected:
    // Appends as a journaled table does: under the update's write lock.
    void Add(CLog& log, LOG e) {
        // The lock set lives until the helper returns, so the append runs with the locks held; in
        // debug builds CLog::Add dies without them.
        LockSet locks;
        log.AddWriteLocks(locks);
        log.Add(e.company, e.premises, e.table, e.record, e.event, e.user, e.time);
    }
    // One lock set covers the whole list, so the entries get consecutive numbers in list order.
    void Fill(CLog& log, std::initializer_list<LOG> entries) {
        LockSet locks;
        log.AddWriteLocks(locks);
        for (const LOG& e : entries)
            log.AddEntry(e);
    }
    // Keeps the order of the changes, so comparing the result checks the order as well as the
    // selection.
    static std::vector<int32_t> Numbers(const std::vector<LogChange>& v) {
        std::vector<int32_t> out;
        for (const LogChange& c : v) out.push_back(c.recNo);
        return out;
    }
};

TEST_F(Journal, AddFollowsTheSwitchAndTheEvent) {
    struct Case { int journalSwitch; int16_t table; int16_t event; bool written; const char* why; } cases[] = {
        {0, 3, 4, false, "switch 0: table 3 is not journaled"},
        {0, 5, 4, true, "switch 0: table 5 is"},
        {1, 3, 4, true, "switch 1: every table"},
        {1, 3, 0, false, "event 0 writes nothing"},
    };
    for (const auto& c : cases) {
        context.journalSwitch = c.journalSwitch;
        CLog log(Location());
        // The cases append to the same journal file, so each compares with the count just before
        // its own append.
        const int before = log.GetRecordCount();
        Add(log, {1, 1, c.table, 9, c.event, 3, 100});
        EXPECT_EQ(log.GetRecordCount() - before, c.written ? 1 : 0) << c.why;
    }
}

TEST_F(Journal, UserAndTimeDefaults) {
    CLog log(Location());
    const int64_t now = 1700000000;
    // The third clock is 2147483648; its low 32 bits read as a signed number are -2147483648, and
    // 0 is stored instead. The default user 7 comes from the fixture's context.
    struct Case { int64_t clock; int32_t user, time; int32_t wantUser, wantTime; const char* why; } cases[] = {
        {now, 0, 0, 7, int32_t(now), "0 and 0: the logged-in user and now"},
        {now, 12, 345, 12, 345, "given values are stored as given"},
        {int64_t(1) << 31, 0, 0, 7, 0, "past 2038 the low 32 bits are negative: 0"},
    };
    for (const auto& c : cases) {
        const sys::ScopedClock clock([&c] { return c.clock; });
        Add(log, {1, 2, 3, 4, 4, c.user, c.time});
        LOG e;
        // The entry just appended is the last one, so its number equals the count.
        log.ReadEntry(e, log.GetRecordCount());
        EXPECT_EQ(ByValue(e.user), c.wantUser) << c.why;
        EXPECT_EQ(ByValue(e.time), c.wantTime) << c.why;
    }
}

TEST_F(Journal, EntryBytesAreTheFileFormat) {
    {
        // The inner block destroys the log before the file is read through a separate stream, so
        // the test sees what stays on disk.
        CLog log(Location());
        // Every byte of the values differs, so a swapped or shifted field shows up. The fields
        // follow one another without padding: 2 + 2 + 2 + 4 + 2 + 4 + 4 = 20 bytes, low byte
        // first.
        Add(log, {0x0102, 0x0304, 0x0506, 0x0708090A, 0x0B0C, 0x0D0E0F10, 0x11121314});
    }
    std::ifstream in(JournalPath(), std::ios::binary);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
    // The file is 32 bytes long, a header of 12 and one entry of 20.
    const std::vector<unsigned char> want = {
        1, 0, 0, 0, 20, 0, 0, 0, 0, 0, 0, 0,  // count 1, size 20, header 0
        0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x0A, 0x09, 0x08, 0x07,
        0x0C, 0x0B, 0x10, 0x0F, 0x0E, 0x0D, 0x14, 0x13, 0x12, 0x11};
    EXPECT_EQ(b, want);
}

TEST_F(Journal, CollectChanges) {
    CLog log(Location());
    Fill(log, {
        {1, 1, 1, 10, 4, 1, 100},   // 1
        {2, 1, 1, 10, 4, 1, 100},   // 2 other company
        {1, 1, 1, 10, 4, 2, 200},   // 3 differs in user and time only
        {1, 1, 1, 10, 2, 1, 100},   // 4 differs in event
        {3, 0, 2, 11, 4, 1, 100},   // 5 other company
        {1, 0, 2, 11, 8, 1, 100},   // 6
    });
    // The start is an entry number and is included: from 4 the scan returns 4, skips 5 for its
    // company and returns 6. With unique set, 3 is dropped because it differs from 1 in user and
    // time only. The cases share one log, so each call must begin a new list.
    struct Case { int company; int32_t first; bool unique; std::vector<int32_t> want; const char* why; } cases[] = {
        {1, 1, false, {1, 3, 4, 6}, "other companies skipped, the scan goes on"},
        {1, 1, true, {1, 4, 6}, "unique: the first of equal changes; events differ"},
        {1, 0, false, {1, 3, 4, 6}, "start 0 reads from 1"},
        {1, -5, true, {1, 4, 6}, "a negative start too"},
        {1, 4, false, {4, 6}, "from the middle"},
        {1, 7, false, {}, "beyond the end"},
        {9, 1, false, {}, "no such company"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Numbers(log.CollectChanges(c.company, c.first, c.unique)), c.want) << c.why;
    // The indexes are positions in the result, not entry numbers: r[1] is entry 3 and r[3] is
    // entry 6.
    const auto& r = log.CollectChanges(1, 1, false);
    EXPECT_EQ(ByValue(r[1].record.user), 2);
    EXPECT_EQ(ByValue(r[3].record.event), 8);
}

TEST_F(Journal, CollectChangesBeyondTheEndReadsNothing) {
    CLog log(Location());
    Fill(log, {{1, 1, 1, 10, 4, 1, 100}});
    // Installed after the entry is written, so the calls counted are those from here on.
    testing_support::ScopedFileFaults faults;
    log.GetRecordCount();
    // Measures the reads of a single count. The scan from 2 in a journal of one entry may add just
    // that amount again, which gives twice countOnly in total; reading an entry would exceed it.
    const int countOnly = faults.io().calls(sys::FileCall::Read);  // a shared file reads its stored count
    EXPECT_TRUE(log.CollectChanges(1, 2, true).empty());
    EXPECT_EQ(faults.io().calls(sys::FileCall::Read), 2 * countOnly) << "no entry read";
}

TEST_F(Journal, CollectFiltered) {
    CLog log(Location());
    Fill(log, {
        {1, 0, 5, 1, 4, 1, 100},  // 1 premises 0 matches any
        {1, 2, 5, 2, 2, 1, 150},  // 2
        {1, 3, 5, 3, 4, 1, 150},  // 3 other premises
        {1, 2, 6, 4, 4, 1, 150},  // 4 other table
        {1, 2, 5, 5, 8, 1, 200},  // 5
        {1, 2, 5, 5, 8, 9, 201},  // 6 same change as 5
        {2, 2, 5, 6, 4, 1, 150},  // 7 other company
    });
    // The mask is compared bit by bit with the event: 6 is 4 + 2 and lets through entries 1 and 2,
    // but not 5 with event 8. Entries 3 and 4 also have event 4 and still drop out, by premises
    // and by table. With bounds 150 to 200, entry 1 at 100 and entry 6 at 201 are outside.
    struct Case { int mask; int32_t from, to; bool unique; std::vector<int32_t> want; const char* why; } cases[] = {
        {-1, 0, 1000, false, {1, 2, 5, 6}, "mask -1: every event"},
        {-1, 0, 1000, true, {1, 2, 5}, "unique"},
        {4, 0, 1000, false, {1}, "mask 4"},
        {6, 0, 1000, false, {1, 2}, "a shared bit is enough"},
        {-1, 150, 200, false, {2, 5}, "time bounds included"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Numbers(log.CollectFiltered(1, 2, 5, c.mask, c.from, c.to, c.unique, false)), c.want) << c.why;

    // Leaves 5 and 6 in the log's list. The next call has the last argument set and adds to that
    // list: 1 and 2 are new changes, while 5 and 6 equal ones already there, so the result is not
    // in entry order.
    log.CollectFiltered(1, 2, 5, 8, 0, 1000, false, false);  // 5 and 6
    EXPECT_EQ(Numbers(log.CollectFiltered(1, 2, 5, -1, 0, 1000, true, true)), (std::vector<int32_t>{5, 6, 1, 2}))
        << "appended; earlier results count as collected";
}

#ifndef NDEBUG
// Another process's append could land between our count and our write.
TEST_F(Journal, AddWithoutTheJournalLockFailsInDebugBuilds) {
    CLog log(Location());
    // EXPECT_DEATH runs the call in a child process, so the failed check does not end the test
    // program.
    EXPECT_DEATH(log.Add(1, 1, 5, 1, 4), "write-locked");
}
#endif

TEST_F(Journal, ColumnsAndCaptions) {
    CLog log(Location());
    const auto& cols = log.GetColumns().GetColumnList();
    // An ASSERT, because the loop below indexes seven columns and must not run on a shorter list.
    ASSERT_EQ(cols.size(), 7u);
    const char16_t* names[] = {u"Pred", u"Obj", u"Type", u"Rec", u"Evenet", u"User", u"Vreme"};
    const int types[] = {64, 40, 1, 1, 1, 1, 5};
    // The widths add up to the 20 bytes of an entry in EntryBytesAreTheFileFormat, so a field and
    // its column have to change together.
    const int widths[] = {2, 2, 2, 4, 2, 4, 4};
    for (size_t i = 0; i < 7; ++i) {
        // Wrapped in a string so that the characters are compared and not the pointers.
        EXPECT_EQ(std::u16string(cols[i].name), names[i]);
        EXPECT_EQ(cols[i].type, types[i]);
        EXPECT_EQ(cols[i].size, widths[i]);
    }
    EXPECT_EQ(std::u16string(cols[6].caption), u"Datum i vreme");
    EXPECT_EQ(std::u16string(log.GetShortName()), u"Žurnal");
    EXPECT_EQ(std::u16string(log.GetLongName()), u"Žurnal");
    EXPECT_EQ(log.GetSearchSwitch(), RecSet::kSearchOff) << "entries are only appended";
}

}  // namespace
