#include <gtest/gtest.h>

#include "foundation/mlib/MFile.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/foundation/mlib/RecordFileBytes.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

class MFileCache : public ::testing::Test {
protected:
    TempDir dir;
    std::u16string path = dir.file("TrRac01.dat");
};

// Nothing reaches the disk until a record of the next block is touched.
TEST_F(MFileCache, ABlockHoldsAsManyRecordsAsFitIn32K) {
    struct Case { int recordSize, perBlock; } cases[] = {{1016, 32}, {304, 107}, {34, 963}};
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        MFile f;
        f.OpenPath(path, c.recordSize, MFile::kHeaderMode, 0);
        f.Flush();
        const std::string record = rec(c.recordSize, 'r');
        f.BeginCache();
        for (int n = 1; n <= c.perBlock; ++n)
            f.WriteRecord(record.data(), n);
        EXPECT_EQ(fileBytes(path).size(), 12u) << c.recordSize;
        f.WriteRecord(record.data(), c.perBlock + 1);
        EXPECT_EQ(fileBytes(path).size(), 12u + size_t(c.perBlock) * c.recordSize) << c.recordSize;
        f.EndCache();
        EXPECT_EQ(fileBytes(path).size(), 12u + size_t(c.perBlock + 1) * c.recordSize) << c.recordSize;
    }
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

TEST_F(MFileCache, TruncatingAwayTheWholeBlockDropsIt) {
    MFile f;
    f.OpenPath(path, 1016, 0);
    const std::string a = rec(1016, 'a'), b = rec(1016, 'b');
    for (int n = 1; n <= 40; ++n) f.WriteRecord(a.data(), n);
    f.BeginCache();
    f.WriteRecord(b.data(), 35);  // block 2: records 33..64
    f.Truncate(10);
    f.EndCache();
    EXPECT_EQ(fileBytes(path), std::string(10 * 1016, 'a'));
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
