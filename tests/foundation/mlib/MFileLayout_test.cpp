/*
 * Pins down how a record file lies on disk, by running MFile against a fresh temporary path and
 * comparing raw bytes. In header mode the file starts with three little-endian 32-bit numbers
 * (record count, record size, header size), then the header block, then the records; a plain file
 * is records from byte 0. The tests either write bytes by hand and open them, or drive MFile and
 * read the bytes back, often while it is still open, because when the count reaches the disk is
 * part of what is checked. Failures are compared as numeric causes, with 0 meaning that nothing
 * was thrown.
 */
#include <gtest/gtest.h>

#include "foundation/mlib/MFile.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kHeader = MFile::kHeaderMode;
constexpr int kShared = MFile::kShared;

class MFileLayout : public ::testing::Test {
protected:
    TempDir dir;
    // Initialised from dir, so it has to stay declared after it. Nothing exists at this path until
    // a test writes or opens it.
    std::u16string path = dir.file("Roba.dat");
};

TEST_F(MFileLayout, NewHeaderFileIsSixteenBytesAndItsPrefixLandsByFlushTiming) {
    struct Case { int flags; bool prefixBeforeClose; } cases[] = {
        {kHeader | kShared, true},   // written through at once
        {kHeader,           false},  // exclusive: at close
    };
    for (const auto& c : cases) {
        // The second case must create the file too, not open the one the first case left.
        std::filesystem::remove(sys::toUtf8(path));
        {
            MFile f;
            f.OpenPath(path, 30, c.flags, 4);
            EXPECT_EQ(fileBytes(path).size(), 16u);
            // 12 bytes of prefix plus the 4-byte header block make the 16. An exclusive file has
            // that size at once, but its prefix still reads as zeros.
            const std::string expected = le32({0, 30, 4}) + le32({0});
            EXPECT_EQ(fileBytes(path) == expected, c.prefixBeforeClose) << c.flags;
            f.Close();
            EXPECT_EQ(fileBytes(path), expected) << c.flags;
        }
    }
}

// A process killed while making the file leaves its header block's zeros
// without the prefix: the next open makes the layout again, shared or not.
// Zeros past the layout, or anything not zero, are still refused.
TEST_F(MFileLayout, AFileLeftHalfMadeIsMadeAgainButNothingElseIs) {
    // With a 4-byte header the layout ends at 12 + 4 = 16 bytes. The 46 zeros are that plus one
    // 30-byte record, so they could be real data and are refused.
    struct Case { const char* what; std::string bytes; int flags; bool made; } cases[] = {
        {"header block only, shared",    std::string(16, '\0'), kHeader | kShared, true},
        {"header block only, exclusive", std::string(16, '\0'), kHeader,           true},
        {"part of the prefix",           std::string(5, '\0'),  kHeader | kShared, true},
        {"zeros past the layout",        std::string(46, '\0'), kHeader | kShared, false},
        {"a record size in the prefix",  le32({0, 31, 4}) + le32({0}), kHeader | kShared, false},
    };
    for (const auto& c : cases) {
        writeFileBytes(path, c.bytes);
        MFile f;
        const int cause = causeOf([&] { f.OpenPath(path, 30, c.flags, 4); });
        if (!c.made) {
            EXPECT_EQ(cause, 15) << c.what;
            EXPECT_EQ(fileBytes(path), c.bytes) << c.what;
            continue;
        }
        ASSERT_EQ(cause, 0) << c.what;
        // Writing a record shows that the remade layout is usable: the count becomes 1 and the
        // record starts at byte 16.
        f.WriteRecord(std::string(30, 'r').data(), 1);
        f.Close();
        EXPECT_EQ(fileBytes(path), le32({1, 30, 4}) + le32({0}) + std::string(30, 'r')) << c.what;
    }
}

// Switched on, an exclusive file's count reaches the disk with every write;
// switched off again, it waits for the next flush.
TEST_F(MFileLayout, WriteThroughSwitchedOnFlushesAndKeepsTheCountOnDisk) {
    MFile f;
    f.OpenPath(path, 4, kHeader, 0);
    // With no header block there is nothing to write yet, so the file stays empty while the prefix
    // waits.
    EXPECT_EQ(fileBytes(path), "");
    f.SetWriteThrough(true);
    EXPECT_EQ(fileBytes(path), le32({0, 4, 0}));
    f.WriteRecord("abcd", 1);
    EXPECT_EQ(fileBytes(path), le32({1, 4, 0}) + "abcd");
    f.SetWriteThrough(false);
    f.WriteRecord("efgh", 2);
    // Record 2 is already in the file, but the stored count still says 1 until the close.
    EXPECT_EQ(fileBytes(path), le32({1, 4, 0}) + "abcdefgh");
    f.Close();
    EXPECT_EQ(fileBytes(path), le32({2, 4, 0}) + "abcdefgh");
}

TEST_F(MFileLayout, RecordsFollowTheHeaderLittleEndianAndTheStoredHeaderSizeWins) {
    {
        MFile f;
        f.OpenPath(path, 6, kHeader, 4);
        f.WriteHeader("HDR!");
        // Record 1 was never written, so its six bytes are zeros, and the count is 2 because it
        // follows the highest record number. Leaving the scope closes the file and stores that
        // count.
        f.WriteRecord("abcdef", 2);
        EXPECT_EQ(f.GetRecordCount(), 2);
    }
    EXPECT_EQ(fileBytes(path), le32({2, 6, 4}) + "HDR!" + std::string(6, '\0') + "abcdef");

    MFile f;
    // Record 2 starts at 12 + 4 + 6 = 22. Trusting the caller's 0 would read from 18 and return
    // four zeros and "ab".
    f.OpenPath(path, 6, kHeader, 0);  // the file stores 4
    EXPECT_EQ(f.GetHeaderSize(), 4);
    char record[6];
    f.ReadRecord(record, 2);
    EXPECT_EQ(std::string(record, 6), "abcdef");
    char header[4] = {'-', '-', '-', '-'};
    f.ReadHeader(header);  // opened with 0: nothing is copied
    EXPECT_EQ(std::string(header, 4), "----");
}

TEST_F(MFileLayout, AHeaderLargerThanTheCallersIsCopiedOnlyUpToTheCallersSize) {
    writeFileBytes(path, le32({0, 8, 8}) + "12345678");
    MFile f;
    f.OpenPath(path, 8, kHeader, 4);
    // The fifth byte is a guard: a copy of all 8 stored header bytes would overwrite the '#'.
    char header[5] = {0, 0, 0, 0, '#'};
    f.ReadHeader(header);
    EXPECT_EQ(std::string(header, 5), "1234#");
    // Inside the cache a read must already see the header just written. On disk only the caller's
    // 4 bytes change, and "5678" stays.
    f.BeginCache();
    f.WriteHeader("abcd");
    f.ReadHeader(header);
    EXPECT_EQ(std::string(header, 5), "abcd#");
    f.EndCache();
    f.Close();
    EXPECT_EQ(fileBytes(path), le32({0, 8, 8}) + "abcd5678");
}

TEST_F(MFileLayout, ABadPrefixIsCause15AndLeavesTheFileClosed) {
    struct Case { const char* what; std::string prefix; } cases[] = {
        {"another record size",   le32({0, 31, 0})},
        {"negative header size",  le32({0, 30, -1})},
        {"negative count",        le32({-5, 30, 0})},
        {"shorter than a prefix", std::string("\x1e", 1)},
    };
    for (const auto& c : cases) {
        writeFileBytes(path, c.prefix);
        MFile f;
        EXPECT_EQ(causeOf([&] { f.OpenPath(path, 30, kHeader, 0); }), 15) << c.what;
        EXPECT_FALSE(f.IsOpen()) << c.what;
        EXPECT_EQ(fileBytes(path), c.prefix) << c.what;
    }
}

TEST_F(MFileLayout, PlainFileCountsWholeRecordsAndReadsShortAtTheEnd) {
    // 100 bytes hold three whole 30-byte records and 10 bytes of a fourth. Record 4 can be read in
    // part though the count is 3; record 5 would start at 120, past the end.
    writeFileBytes(path, rec(90, 'a') + rec(10, 'b'));
    MFile f;
    f.OpenPath(path, 30, 0);
    EXPECT_EQ(f.GetRecordCount(), 3);
    std::string buffer = rec(30, '.');
    f.ReadRecord(buffer.data(), 4);
    EXPECT_EQ(buffer, rec(10, 'b') + rec(20, '.'));  // the rest is left alone
    EXPECT_EQ(causeOf([&] { f.ReadRecord(buffer.data(), 5); }), 14);
    EXPECT_EQ(causeOf([&] { f.ReadRecord(buffer.data(), 0); }), 16);
    EXPECT_EQ(causeOf([&] { f.WriteRecord(buffer.data(), 0); }), 17);
    EXPECT_EQ(causeOf([&] { f.WriteRecord(buffer.data(), -1); }), 17);
    f.Close();
    EXPECT_EQ(fileBytes(path), rec(90, 'a') + rec(10, 'b'));
}

TEST_F(MFileLayout, WritingPastTheCountRaisesItAndTruncateCutsToTheHeader) {
    MFile f;
    f.OpenPath(path, 4, kHeader, 2);
    f.WriteRecord("rec1", 1);
    f.WriteRecord("rec4", 4);
    EXPECT_EQ(f.GetRecordCount(), 4);
    // Only the 12-byte prefix and the 2-byte header block remain.
    f.Truncate(0);
    EXPECT_EQ(f.GetRecordCount(), 0);
    f.Close();
    EXPECT_EQ(fileBytes(path), le32({0, 4, 2}) + std::string(2, '\0'));
}

TEST_F(MFileLayout, ARecordEndingPast4GBIsCause14AndNothingIsWritten) {
    MFile f;
    f.OpenPath(path, 1000, kHeader, 0);
    const std::string record = rec(1000, 'x');
    ScopedSleeper noWait;
    // 4294967296 / 1000 + 1 = 4294968, the first record number whose end crosses the limit. The
    // shift needs the 64-bit operand, since 1 << 32 does not fit an int.
    const int beyond = static_cast<int>((int64_t{1} << 32) / 1000) + 1;  // ends past 2^32
    EXPECT_EQ(causeOf([&] { f.WriteRecord(record.data(), beyond); }), 14);
    EXPECT_EQ(causeOf([&] { f.Truncate(beyond); }), 14);
    f.BeginCache();
    // A cached write is refused at the call itself, not later when the cache ends.
    EXPECT_EQ(causeOf([&] { f.WriteRecord(record.data(), beyond); }), 14);
    f.EndCache();
    EXPECT_EQ(f.GetRecordCount(), 0);
    f.Close();
    EXPECT_EQ(fileBytes(path).size(), 12u);
}

TEST_F(MFileLayout, StoredRecordSizeIsReadWithoutCreatingAnything) {
    writeFileBytes(path, le32({3, 304, 0}));
    EXPECT_EQ(MFile::GetStoredRecordSize(path), 304);
    // The record size is there, but 8 bytes are not a whole prefix, so the answer is 0.
    writeFileBytes(path, le32({3, 304}));
    EXPECT_EQ(MFile::GetStoredRecordSize(path), 0);
    EXPECT_EQ(MFile::GetStoredRecordSize(dir.file("missing.dat")), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing.dat"));

    writeFileBytes(path, le32({3, 304, 0}));
    MFile holder;
    holder.OpenPath(path, 304, kHeader);  // exclusive
    // The prefix is valid, yet the exclusive holder keeps the file from being read. A 0 therefore
    // doesn't prove that the file is missing or damaged.
    EXPECT_EQ(MFile::GetStoredRecordSize(path), 0);
}

TEST_F(MFileLayout, OpenJoinsFolderAndName) {
    MFile f;
    f.Open(dir.folder().c_str(), u"A.dat", 10);
    EXPECT_EQ(f.GetPath(), dir.file("A.dat"));
    const std::u16string noSlash = dir.folder().substr(0, dir.folder().size() - 1);
    // Opens a second file on the same object with no Close between, and without the folder's last
    // character, the separator, which Open must supply.
    f.Open(noSlash.c_str(), u"B.dat", 10);
    EXPECT_EQ(f.GetPath(), dir.file("B.dat"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "A.dat"));
}

}  // namespace
