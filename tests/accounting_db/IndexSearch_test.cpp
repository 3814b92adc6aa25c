// Find, walks and Remove: equal keys across leaves, identical pairs, keys
// past the end, emptied leaves, text collation, and the empty index.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/IndexTestKit.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

using namespace index_test;

namespace {

class IndexSearch : public ::testing::Test {
protected:
    void SetUp() override { idx.Open(dir.folder().c_str(), u"T.idx"); }
    std::string Bytes() { return fileBytes(dir.file("T.idx")); }

    testing_support::TempDir dir;
    IndexFile<int> idx;
};

TEST_F(IndexSearch, EqualKeysOverSeveralLeaves) {
    // Keys below 100 fill the left leaf, so the split makes (100, 50) the
    // first entry of the right leaf and the root's separator.
    for (int i = 1; i <= 63; ++i)
        idx.Insert(i, i);
    std::vector<int> records(63);
    std::iota(records.begin(), records.end(), 50);
    std::shuffle(records.begin(), records.end(), std::mt19937(7));
    for (int r : records)
        idx.Insert(100, r);
    ASSERT_EQ(I32(Bytes(), 12), 3);
    EXPECT_EQ(idx.Find(100), 50) << "the first equal entry opens the leaf after the one reached";
    EXPECT_EQ(idx.CursorPage(), 2);
    EXPECT_EQ(idx.CursorPosition(), 0);

    // Smaller record numbers go left of the separator, larger ones spread
    // the key over further leaves.
    for (int r = 300; r > 112; --r)
        idx.Insert(100, r);
    for (int r = 49; r >= 1; --r)
        idx.Insert(100, r);
    idx.Insert(101, 1);
    EXPECT_EQ(idx.Find(100), 1);
    EXPECT_EQ(idx.CursorPage(), 1);
    std::vector<int32_t> want(300);
    std::iota(want.begin(), want.end(), 1);
    auto run = WalkFrom(idx, 100);
    ASSERT_EQ(run.size(), want.size() + 1);
    EXPECT_EQ(run.back().key, 101);
    run.pop_back();
    EXPECT_EQ(RecordsOf(run), want) << "in record-number order";
    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
}

TEST_F(IndexSearch, IdenticalPairIsStoredTwiceAndRemovedOnce) {
    idx.Insert(5, 9);
    idx.Insert(5, 9);
    idx.Insert(5, 3);
    EXPECT_EQ(RecordsOf(WalkFrom(idx, 5)), (std::vector<int32_t>{3, 9, 9}));
    idx.Remove(5, 9);
    EXPECT_EQ(RecordsOf(WalkFrom(idx, 5)), (std::vector<int32_t>{3, 9}));
    idx.Remove(5, 9);
    const std::string after = Bytes();
    idx.Remove(5, 9);  // no longer there
    idx.Remove(6, 3);
    EXPECT_EQ(Bytes(), after) << "removing what is not there writes nothing";
    EXPECT_EQ(RecordsOf(WalkFrom(idx, 0)), (std::vector<int32_t>{3}));
}

TEST_F(IndexSearch, KeyAboveAllKeysLeavesTheCursorPastTheLastEntry) {
    for (int i = 1; i <= 200; ++i)
        idx.Insert(i * 2, i);
    EXPECT_EQ(idx.Find(1000), 0);
    const std::string b = Bytes();
    const int last = idx.CursorPage();
    EXPECT_EQ(I32(b, PageAt(last, 1016) + 1012), 0) << "the last leaf";
    EXPECT_EQ(idx.CursorPosition(), I16(b, PageAt(last, 1016) + 2));
    EXPECT_TRUE(WalkFrom(idx, 1000).empty());
    EXPECT_EQ(idx.Find(7), 0) << "an absent key between two present ones";
    EXPECT_EQ(WalkFrom(idx, 7).front().key, 8);
}

TEST_F(IndexSearch, EmptiedLeafIsPassedOver) {
    for (int i = 1; i <= 200; ++i)
        idx.Insert(i, i);
    // Ascending inserts leave leaves 1..63, 64..126, 127..189, 190..200.
    for (int i = 64; i <= 126; ++i)
        idx.Remove(i, i);
    EXPECT_EQ(idx.Find(64), 0);
    EXPECT_EQ(WalkFrom(idx, 60).size(), 4u + 74u);
    EXPECT_EQ(WalkFrom(idx, 100).front().key, 127);
    EXPECT_EQ(idx.Find(127), 127);
    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
}

// The separator (64, 64) points at a leaf emptied by removals, and (64, 64)
// itself is gone: the walk must start at 65, not at the leaf after 65's.
TEST_F(IndexSearch, WalkAfterAnEmptiedLeafStartsAtTheNextGreaterKey) {
    for (int i = 1; i <= 200; ++i)
        idx.Insert(i, i);
    for (int i = 1; i <= 64; ++i)
        idx.Remove(i, i);
    EXPECT_EQ(idx.Find(64), 0);
    const auto run = WalkFrom(idx, 64);
    ASSERT_FALSE(run.empty());
    EXPECT_EQ(run.front().key, 65);
    EXPECT_EQ(run.size(), 136u);
    EXPECT_EQ(idx.Find(65), 65);
}

// Posting removes each entry of a key while walking that key on the same object.
TEST_F(IndexSearch, WalkSurvivesRemovalsOfTheEntriesItVisits) {
    {
        LockSet update;
        update.AddWrite(idx.Handle());
        for (int r = 1; r <= 400; ++r)
            idx.Insert(r % 3 == 0 ? 7 : 8, r);
    }
    std::vector<int32_t> seen;
    idx.BeginWalk(7);
    while (auto e = idx.NextEntry()) {
        if (e->key != 7)
            break;
        seen.push_back(e->record);
        idx.Remove(7, e->record);
    }
    std::vector<int32_t> want;
    for (int r = 3; r <= 400; r += 3)
        want.push_back(r);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(idx.Find(7), 0);
    EXPECT_EQ(WalkFrom(idx, 8).size(), 400u - want.size());
    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
}

TEST_F(IndexSearch, EmptyIndex) {
    // Page 1 is garbage a reader would reject: Find and a walk with root 0
    // must not read it.
    std::string b = Bytes();
    b += std::string(1016, '\x7f');
    PutI32(b, 0, 1);
    writeFileBytes(dir.file("T.idx"), b);
    IndexFile<int> fresh;
    fresh.Open(dir.folder().c_str(), u"T.idx");
    EXPECT_EQ(fresh.Find(3), 0);
    EXPECT_EQ(fresh.CursorPage(), 0);
    EXPECT_EQ(fresh.CursorPosition(), 0);
    EXPECT_TRUE(WalkFrom(fresh, 3).empty());
    fresh.Remove(3, 1);
    EXPECT_EQ(Bytes(), b) << "Remove on an empty index writes nothing";
}

TEST_F(IndexSearch, RemoveAfterReplacingWithAnEmptyTreeWritesNothing) {
    for (int i = 1; i <= 130; ++i)
        idx.Insert(5, i);
    EXPECT_EQ(idx.Find(5), 1);  // the cursor holds a full page now
    idx.ReplaceWith(MLib::MemIndex<long>());
    const std::string empty = Bytes();
    EXPECT_EQ(empty, le32({0, 1016, 4, 0}));
    idx.Remove(5, 1);
    idx.Remove(5, 2);
    EXPECT_EQ(Bytes(), empty);
    EXPECT_TRUE(WalkFrom(idx, 0).empty());
}

// Narrow text keys fold case through the collation; wide keys do not.
TEST(IndexCollation, LowerCaseLookupFindsUpperCaseKeys) {
    testing_support::TempDir dir;
    IndexFile<MLib::MString<8>> k8;
    IndexFile<MLib::MString<15>> k15;
    IndexFile<MLib::MString<38>> k38;
    k8.Open(dir.folder().c_str(), u"K8.idx");
    k15.Open(dir.folder().c_str(), u"K15.idx");
    k38.Open(dir.folder().c_str(), u"K38.idx");
    const std::u16string upper[] = {u"ČAJ", u"ĆUP", u"ĐAK", u"ŠAH", u"ŽAR", u"CAR", u"DAN", u"SAN", u"ZID"};
    const std::u16string lower[] = {u"čaj", u"ćup", u"đak", u"šah", u"žar", u"car", u"dan", u"san", u"zid"};
    for (int i = 0; i < 9; ++i) {
        k8.Insert(MLib::MString<8>(upper[i]), i + 1);
        k15.Insert(MLib::MString<15>(upper[i]), i + 1);
        k38.Insert(MLib::MString<38>(upper[i]), i + 1);
    }
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(k8.Find(MLib::MString<8>(lower[i])), i + 1) << i;
        EXPECT_EQ(k15.Find(MLib::MString<15>(lower[i])), i + 1) << i;
        EXPECT_EQ(k38.Find(MLib::MString<38>(lower[i])), i + 1) << i;
    }
    // Serbian order: C Č Ć D Đ S Š Z Ž.
    std::vector<int32_t> order;
    for (const auto& e : WalkFrom(k15, MLib::MString<15>("")))
        order.push_back(e.record);
    EXPECT_EQ(order, (std::vector<int32_t>{6, 1, 2, 7, 3, 8, 4, 9, 5}));

    IndexFile<MLib::MWString<30>> wide;
    wide.Open(dir.folder().c_str(), u"W.idx");
    wide.Insert(MLib::MWString<30>(u"ABC"), 1);
    wide.Insert(MLib::MWString<30>(u"AB"), 2);
    wide.Insert(MLib::MWString<30>(u"abc"), 3);
    EXPECT_EQ(wide.Find(MLib::MWString<30>(u"abc")), 3);
    EXPECT_EQ(wide.Find(MLib::MWString<30>(u"Abc")), 0) << "wide keys keep their case";
    EXPECT_EQ(RecordsOf(WalkFrom(wide, MLib::MWString<30>(u""))), (std::vector<int32_t>{2, 1, 3}))
        << "the shorter key first, then by code unit";
}

// Keys that fill their whole width, with no terminator, compare within it;
// no program stores such a key, so the check reports it as damage.
TEST(IndexCollation, FullWidthKeysAreFoundAndReportedByTheCheck) {
    testing_support::TempDir dir;
    IndexFile<MLib::MString<15>> narrow;
    IndexFile<MLib::MWString<30>> wide;
    narrow.Open(dir.folder().c_str(), u"N.idx");
    wide.Open(dir.folder().c_str(), u"W.idx");
    MLib::MString<15> full;
    std::memset(full.data(), 'Q', 15);
    MLib::MWString<30> wfull;
    std::fill(wfull.data(), wfull.data() + 30, u'Ж');
    const MLib::MString<15> shorter(std::string(14, 'Q'));
    const MLib::MWString<30> wshorter(std::u16string(29, u'Ж'));
    for (int i = 0; i < 60; ++i) {
        narrow.Insert(i % 2 ? full : shorter, i + 1);
        wide.Insert(i % 2 ? wfull : wshorter, i + 1);
    }
    EXPECT_EQ(narrow.Find(full), 2);
    EXPECT_EQ(narrow.Find(shorter), 1);
    EXPECT_EQ(wide.Find(wfull), 2);
    EXPECT_EQ(wide.Find(wshorter), 1);
    EXPECT_EQ(WalkFrom(narrow, full).size(), 30u);
    EXPECT_EQ(WalkFrom(wide, wshorter).size(), 60u);
    for (const IndexCheckReport& report : {narrow.Check(), wide.Check()}) {
        EXPECT_TRUE(report.HasErrors());
        EXPECT_NE(report.Text().find("key without its terminator"), std::string::npos) << report.Text();
    }
}

}  // namespace

namespace {

// Hands out page `page` as another process's half-done write would leave it
// (a leaf flag no page has) the first `times` times it is read.
class TornPageIo final : public sys::FileIoWrapper {
public:
    TornPageIo(sys::FileIo& inner, int page, int times)
        : FileIoWrapper(inner), offset_(static_cast<int64_t>(PageAt(page, 1016))), times_(times) {}
    int pread(int fd, void* b, size_t n, int64_t o, size_t& d) override {
        const int e = FileIoWrapper::pread(fd, b, n, o, d);
        if (e == 0 && o == offset_ && n == 1016 && times_ > 0) {
            --times_;
            static_cast<unsigned char*>(b)[0] = 7;
        }
        return e;
    }

private:
    int64_t offset_;
    int times_;
};

// Outside an update another register may be writing the page a lookup
// reads: the lookup reads it again after a pause, also where a walk steps
// to it along the chain. A fault that stays is reported.
TEST_F(IndexSearch, LookupsReadAPageCaughtMidWriteAgain) {
    {
        LockSet update;
        update.AddWrite(idx.Handle());
        for (int k = 1; k <= 200; ++k)
            idx.Insert(k, k);  // leaves 1 (1..63), 2 (64..126), 4 (127..200)
    }
    testing_support::ScopedSleeper fast;
    std::vector<int32_t> all(200);
    std::iota(all.begin(), all.end(), 1);
    struct Case {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"find", [&] { EXPECT_EQ(idx.Find(100), 100); }},
        {"walk along the chain", [&] { EXPECT_EQ(RecordsOf(WalkFrom(idx, 1)), all); }},
    };
    for (const auto& c : cases) {
        {
            TornPageIo torn(sys::currentFileIo(), 2, 1);
            sys::ScopedFileIo scope(torn);
            EXPECT_NO_THROW(c.run()) << c.what;
        }
        TornPageIo damaged(sys::currentFileIo(), 2, 1000);
        sys::ScopedFileIo scope(damaged);
        EXPECT_THROW(c.run(), CorruptIndexError) << c.what;
    }
}

// A read set reads one state of the index: another register's update that
// splits a leaf waits for the set to end (here it is refused once its
// retries run out), and the set's lookups see the index as the set began.
// Once the set ends the update goes through. (The writer opens the file
// under another spelling of its folder, so it holds a file of its own, as
// a register does.)
TEST(IndexReadSet, AnotherRegistersUpdateWaitsForTheSetToEnd) {
    testing_support::TempDir dir;
    std::filesystem::create_directory_symlink(dir.path(), dir.path() / "alias");
    testing_support::ScopedSleeper fast;
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    struct Case {
        const char* what;
        std::function<void(IndexFile<int>&, bool)> run;
    } cases[] = {
        {"find", [](IndexFile<int>& idx, bool) { EXPECT_EQ(idx.Find(100), 100); }},
        {"walk", [](IndexFile<int>& idx, bool split) {
             EXPECT_EQ(RecordsOf(WalkFrom(idx, 100)).size(), split ? 101u : 27u);
         }},
    };
    for (const auto& c : cases) {
        const std::u16string name = sys::fromUtf8(c.what) + u".idx";
        IndexFile<int> writer, reader;
        writer.Open((dir.folder() + u"/alias").c_str(), name);
        reader.Open(dir.folder().c_str(), name);
        auto add = [&](int from, int to) {
            LockSet update;
            update.AddWrite(writer.Handle());
            for (int k = from; k <= to; ++k)
                writer.Insert(k, k);
        };
        add(1, 126);  // leaves 1 and 2 under root 3
        {
            LockSet reading;
            reading.AddRead(reader.Handle());
            EXPECT_THROW(add(127, 200), MLib::MFileException) << c.what;  // leaf 2 would split: page 4
            EXPECT_NO_THROW(c.run(reader, false)) << c.what;
        }
        add(127, 200);
        LockSet reading;
        reading.AddRead(reader.Handle());
        EXPECT_NO_THROW(c.run(reader, true)) << c.what;
    }
}

}  // namespace
