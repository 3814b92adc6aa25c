#include <gtest/gtest.h>

#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileException.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "platform/sys/utf.h"
#include "tests/foundation/mlib/IoRecorder.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

class MFileCache : public ::testing::Test {
protected:
    TempDir dir;
    std::u16string path = dir.file("TrRac01.dat");
};

// A record is read alone when first needed; read in order, the next one
// brings the rest of its block up to the count, so the reads the file sees
// tell the block boundaries; whatever was read is kept.
TEST_F(MFileCache, ABlockHoldsAsManyRecordsAsFitIn32KAndIsFilledAsRead) {
    struct Case { int recordSize, perBlock; } cases[] = {{1016, 32}, {304, 107}, {34, 963}};
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        MFile f;
        f.OpenPath(path, c.recordSize, MFile::kHeaderMode, 0);
        const std::string record = rec(c.recordSize, 'r');
        const int count = c.perBlock + 3;
        for (int n = 1; n <= count; ++n)
            f.WriteRecord(record.data(), n);
        std::string got(static_cast<size_t>(c.recordSize), '\0');
        f.Flush();
        f.BeginCache();
        IoRecorder io;
        auto at = [&](int n) { return 12 + int64_t{n - 1} * c.recordSize; };
        auto bytes = [&](int records) { return static_cast<size_t>(records) * c.recordSize; };
        f.ReadRecord(got.data(), 5);  // out of order: alone
        f.ReadRecord(got.data(), 1);
        f.ReadRecord(got.data(), 2);  // in order: on up to a record it holds
        f.ReadRecord(got.data(), c.perBlock);
        f.ReadRecord(got.data(), c.perBlock + 1);  // the next block, up to the count
        f.ReadRecord(got.data(), count);
        const int fd = io.reads().empty() ? -1 : io.reads()[0].fd;
        const std::vector<IoRecorder::Transfer> want = {
            {fd, at(5), bytes(1)},
            {fd, at(1), bytes(1)},
            {fd, at(2), bytes(3)},
            {fd, at(c.perBlock), bytes(1)},
            {fd, at(c.perBlock + 1), bytes(3)},  // to the block's end or the count
        };
        EXPECT_EQ(io.reads(), want) << c.recordSize;
        EXPECT_EQ(got, record);
        f.EndCache();
        EXPECT_TRUE(io.writes().empty());
    }
}

// A list of records spread over a file, as an index walk gives them, costs
// one read per block inside an update: a block that holds two of them is
// read whole (from its first absent record to its last, up to the count),
// one alone as before. What the update changed or read before keeps its
// bytes; records past the count fail as one read would; outside an update
// the records read one by one.
TEST_F(MFileCache, ARecordListReadsEachBlockItTouchesOnce) {
    constexpr int kSize = 1016;  // 32 records a block
    constexpr int kCount = 70;
    auto record = [](int n) { return rec(kSize, static_cast<char>('A' + n % 26)); };
    {
        MFile f;
        f.OpenPath(path, kSize, MFile::kHeaderMode, 0);
        for (int n = 1; n <= kCount; ++n)
            f.WriteRecord(record(n).data(), n);
    }
    const std::vector<int> list = {3, 5, 8, 10, 33, 40, 70};
    auto readList = [&](MFile& f) {
        std::string got(list.size() * kSize, '\0');
        f.ReadRecords(list, got.data());
        std::vector<std::string> out;
        for (size_t i = 0; i < list.size(); ++i)
            out.push_back(got.substr(i * kSize, kSize));
        return out;
    };
    std::vector<std::string> want;
    for (int n : list)
        want.push_back(n == 5 ? rec(kSize, 'w') : record(n));

    MFile f;
    f.OpenPath(path, kSize, MFile::kHeaderMode, 0);
    f.BeginCache();
    f.WriteRecord(rec(kSize, 'w').data(), 5);  // changed, not yet on the file
    std::string got(kSize, '\0');
    f.ReadRecord(got.data(), 8);
    IoRecorder io;
    EXPECT_EQ(readList(f), want);
    auto at = [](int n) { return 12 + int64_t{n - 1} * kSize; };
    const int fd = io.reads().empty() ? -1 : io.reads()[0].fd;
    const std::vector<IoRecorder::Transfer> reads = {
        {fd, at(1), 32 * kSize},  // 1..32 in one read; 5 and 8 keep their bytes
        {fd, at(33), 32 * kSize},
        {fd, at(70), kSize},      // alone in its block
    };
    EXPECT_EQ(io.reads(), reads);
    io.clear();
    EXPECT_EQ(readList(f), want);  // all cached now
    EXPECT_TRUE(io.reads().empty());
    const std::vector<int> pastCount = {69, 71};
    EXPECT_EQ(causeOf([&] { f.ReadRecords(pastCount, std::string(2 * kSize, '\0').data()); }), 14);
    f.EndCache();
    EXPECT_EQ(fileBytes(path).substr(static_cast<size_t>(at(5)), kSize), rec(kSize, 'w'));

    io.clear();
    want[1] = rec(kSize, 'w');
    EXPECT_EQ(readList(f), want);
    EXPECT_EQ(io.reads().size(), list.size());
}

// One record per block. A full cache lets go of its least recently used
// clean block, to be read again when needed; dirty blocks stay, however
// many, so nothing reaches the file before EndCache.
TEST_F(MFileCache, AFullCacheDropsTheLeastRecentlyUsedCleanBlockAndHoldsTheDirtyOnes) {
    constexpr int kSize = MFile::kBlockSize;
    constexpr int kBlocks = MFile::kMaxCachedBlocks;
    {
        MFile f;
        f.OpenPath(path, kSize, 0);
        for (int n = 1; n <= 3; ++n)
            f.WriteRecord(rec(kSize, static_cast<char>('0' + n)).data(), n);
    }
    MFile f;
    f.OpenPath(path, kSize, 0);
    f.BeginCache();
    std::string got(kSize, '\0');
    for (int n = 1; n <= 3; ++n)
        f.ReadRecord(got.data(), n);
    f.ReadRecord(got.data(), 1);  // block 2 is now the oldest clean one
    for (int n = 4; n <= kBlocks + 1; ++n)  // block 2 makes room for the last
        f.WriteRecord(rec(kSize, 'w').data(), n);
    EXPECT_EQ(fileBytes(path).size(), 3u * kSize);  // nothing written yet
    ScopedFileFaults counter;
    f.ReadRecord(got.data(), 2);  // dropped: read again, in place of block 3
    f.ReadRecord(got.data(), 1);  // kept
    EXPECT_EQ(counter.io().calls(FileCall::Read), 1);
    EXPECT_EQ(got, rec(kSize, '1'));
    f.EndCache();
    const std::string bytes = fileBytes(path);
    ASSERT_EQ(bytes.size(), size_t{kBlocks + 1} * kSize);
    EXPECT_EQ(bytes.substr(kSize, kSize), rec(kSize, '2'));
    EXPECT_EQ(bytes.substr(size_t{kBlocks} * kSize), rec(kSize, 'w'));
}

TEST_F(MFileCache, WritesStayInMemoryUntilEndCachePutsDataHeaderAndPrefixOnDisk) {
    MFile f;
    f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
    f.WriteRecord("aaaa", 1);
    const std::string before = fileBytes(path);
    ASSERT_EQ(before, le32({1, 4, 2}) + std::string(2, '\0') + "aaaa");

    f.Lock();
    f.BeginCache();
    f.WriteRecord("bbbb", 2);  // count + 1
    f.WriteHeader("HH");
    char got[4];
    f.ReadRecord(got, 2);
    EXPECT_EQ(std::string(got, 4), "bbbb");
    char header[2];
    f.ReadHeader(header);
    EXPECT_EQ(std::string(header, 2), "HH");
    EXPECT_EQ(f.GetRecordCount(), 2);
    EXPECT_EQ(causeOf([&] { f.ReadRecord(got, 3); }), 14);  // past the count
    EXPECT_EQ(fileBytes(path), before);

    f.EndCache();
    EXPECT_EQ(fileBytes(path), le32({2, 4, 2}) + "HH" + "aaaa" + "bbbb");
    f.Unlock();
}

// A file that joins an update for reading holds it read-locked: another
// handle's write is refused meanwhile (as a read meets an update's lock),
// so what the cache read stays what the file holds, through the first lock
// (read entry first, write entry after) and a lookup's renewal alike. Once
// the update ends the other writes again.
TEST_F(MFileCache, AFileCachedForReadingKeepsOthersWritesOutUntilTheUpdateEnds) {
    enum class Then { Lock, Renew };
    for (const Then then : {Then::Lock, Then::Renew}) {
        std::filesystem::remove(sys::toUtf8(path));
        MFile f, other;
        f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
        f.WriteHeader("h1");
        f.WriteRecord("old1", 1);
        other.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);

        f.BeginCache();
        char got[4], header[2];
        f.ReadRecord(got, 1);
        f.ReadHeader(header);
        EXPECT_EQ(causeOf([&] { other.WriteRecord("new1", 1); }), MLib::kLockViolation);

        if (then == Then::Lock) {
            f.Lock();
            f.BeginCache();
        } else {
            f.RenewCache();
        }
        f.ReadRecord(got, 1);
        EXPECT_EQ(std::string(got, 4), "old1");
        f.ReadHeader(header);
        EXPECT_EQ(std::string(header, 2), "h1");
        EXPECT_EQ(f.GetRecordCount(), 1);
        EXPECT_EQ(causeOf([&] { other.WriteRecord("new1", 1); }), MLib::kLockViolation);
        if (then == Then::Lock) {
            f.WriteRecord("mine", 2);
            f.EndCache();
        }
        f.EndCache();
        f.Unlock();
        EXPECT_EQ(causeOf([&] { other.WriteRecord("new1", 1); }), 0);
        f.Close();
        other.Close();
        EXPECT_EQ(fileBytes(path), then == Then::Lock ? le32({2, 4, 2}) + "h1" + "new1" + "mine"
                                                      : le32({1, 4, 2}) + "h1" + "new1");
    }
}

TEST_F(MFileCache, TruncateInsideACacheLetsNoCutRecordReturn) {
    struct Case { int flags, headerSize; std::string head; } cases[] = {
        {0, 0, ""},
        {MFile::kHeaderMode, 3, le32({2, 4, 3}) + "hhh"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        MFile f;
        f.OpenPath(path, 4, c.flags, c.headerSize);
        if (c.headerSize) f.WriteHeader("hhh");
        f.BeginCache();
        f.WriteRecord("r001", 1);
        f.WriteRecord("r002", 2);
        f.WriteRecord("r003", 3);
        f.Truncate(2);
        f.WriteRecord("r005", 5);  // the block reaches past the cut again
        f.Truncate(2);
        f.EndCache();
        f.Close();
        EXPECT_EQ(fileBytes(path), c.head + "r001r002") << c.flags;
    }
}

// A cut with the update leaves the disk as it was until the write-back,
// which rewrites the records up to the old count in place (journaled); the
// file ends at the new count once that is durable. Outside an update it is
// a truncation.
TEST_F(MFileCache, ACutWithTheUpdateReachesTheDiskWithItAndTheFileEndsAtTheCount) {
    MFile f;
    f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
    f.WriteHeader("hh");
    for (const char* r : {"old1", "old2", "old3", "old4"})
        f.WriteRecord(r, f.GetRecordCount() + 1);
    const std::string before = fileBytes(path);

    f.Lock();
    f.BeginCache();
    f.CutWithUpdate(0);
    EXPECT_EQ(f.GetRecordCount(), 0);
    char got[4];
    EXPECT_EQ(causeOf([&] { f.ReadRecord(got, 1); }), 14);
    f.WriteRecord("new1", 1);
    f.WriteRecord("new2", 2);
    f.CutWithUpdate(3);  // above the count: nothing to cut
    EXPECT_EQ(fileBytes(path), before);
    f.EndCache();
    f.Unlock();
    EXPECT_EQ(fileBytes(path), le32({2, 4, 2}) + "hh" + "new1" + "new2");

    f.CutWithUpdate(1);
    EXPECT_EQ(fileBytes(path), le32({1, 4, 2}) + "hh" + "new1");
}

TEST_F(MFileCache, TruncatingAwayTheWholeBlockDropsIt) {
    MFile f;
    f.OpenPath(path, 1016, 0);
    const std::string a = rec(1016, 'a'), b = rec(1016, 'b');
    for (int n = 1; n <= 40; ++n) f.WriteRecord(a.data(), n);
    f.BeginCache();
    f.WriteRecord(b.data(), 5);   // block 1: records 1..32, trimmed
    f.WriteRecord(b.data(), 35);  // block 2: records 33..64, dropped
    f.Truncate(10);
    f.EndCache();
    EXPECT_EQ(fileBytes(path), std::string(4 * 1016, 'a') + b + std::string(5 * 1016, 'a'));
}

TEST_F(MFileCache, CloseAtTheSecondLevelKeepsTheData) {
    {
        MFile f;
        f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
        f.Lock();
        f.Lock();
        f.BeginCache();
        f.BeginCache();
        f.WriteRecord("keep", 1);
        f.WriteHeader("HD");
        EXPECT_EQ(f.Close(), 1);
        EXPECT_EQ(f.GetLockLevel() + f.GetCacheLevel(), 0);
    }
    EXPECT_EQ(fileBytes(path), le32({1, 4, 2}) + "HD" + "keep");
    MFile other;  // the lock went with the close
    other.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
    other.Lock();
    other.Unlock();
}

TEST_F(MFileCache, NestedLevelsCountAndOnlyTheOutermostWritesBack) {
    MFile f;
    f.OpenPath(path, 4, 0);
    f.BeginCache();
    f.BeginCache();
    f.WriteRecord("abcd", 1);
    f.EndCache();
    EXPECT_EQ(f.GetCacheLevel(), 1);
    EXPECT_EQ(fileBytes(path), "");
    f.EndCache();
    f.EndCache();  // nothing at level 0
    EXPECT_EQ(fileBytes(path), "abcd");
}

}  // namespace
