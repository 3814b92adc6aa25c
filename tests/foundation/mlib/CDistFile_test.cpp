/*
 * Checks a file of records that several programs may have open at once. Each record is stored as a
 * four-byte length followed by its bytes, and the record type itself decides which stored record
 * it matches. Reading goes forward entry by entry, while Replace takes a lock on the start of the
 * file, rewrites the contents and lets the lock go. A second process, the peer, plays the other
 * program, and replaced sleep and file calls make waiting and a full disk testable without real
 * delays.
 */
#include "foundation/mlib/CDistFile.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/foundation/mlib/CauseOf.h"
#include "tests/support/Peer.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::CDistFile;
using MLib::VStruct;
using testing_support::causeOf;

// A record whose first byte is its key.
struct Keyed : VStruct {
    // The whole text becomes the record's data, so an empty text gives a record without a key.
    explicit Keyed(const std::string& bytes) { Append(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    // Both sizes are tested first because an empty record has no first byte to compare; it
    // therefore matches nothing, not even another empty one.
    bool Matches(const VStruct& other) const override {
        return Size() > 0 && other.Size() > 0 && other.Data()[0] == Data()[0];
    }
};

// Writes the length with its lowest byte first, so 10 becomes 0A 00 00 00. The cast to unsigned
// makes -1 come out as four FF bytes.
std::string prefix(int32_t length) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<char>(static_cast<uint32_t>(length) >> (8 * i));
    return out;
}

std::string entry(const std::string& data) { return prefix(static_cast<int32_t>(data.size())) + data; }

// Built from pointer and size, so zero bytes inside a record are kept.
std::string contents(const VStruct& v) { return std::string(reinterpret_cast<const char*>(v.Data()), v.Size()); }

class CDistFileTest : public testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // file under test looks at them.
    void put(const std::string& bytes) { std::ofstream(dir.path() / "Blob.dat", std::ios::binary) << bytes; }
    std::string bytes() const {
        std::ifstream in(dir.path() / "Blob.dat", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    std::u16string path() const { return dir.file("Blob.dat"); }

    testing_support::TempDir dir;
};

// Only the first match is replaced, in its place: with x1 and x2 stored, xR takes the place of x1
// and x2 stays. Without a match the record goes to the end. A rewrite leaves out empty entries and
// whatever follows a damaged length, but a removal that finds nothing leaves the file as it was,
// byte for byte, damaged tail included.
TEST_F(CDistFileTest, ReplaceRewritesTheFile) {
    const std::string listed = entry("a1") + entry("") + entry("x1") + entry("x2");
    struct Case { std::string before; std::string record; bool remove; std::string after; } cases[] = {
        {"",                                          "xR", false, entry("xR")},
        {listed,                                      "xR", false, entry("a1") + entry("xR") + entry("x2")},
        {listed,                                      "xR", true,  entry("a1") + entry("x2")},
        {listed,                                      "zR", false, entry("a1") + entry("x1") + entry("x2") + entry("zR")},
        {listed,                                      "zR", true,  listed},  // a removal never adds
        {listed + prefix(10) + "abc",                 "zR", true,  listed + prefix(10) + "abc"},
        {entry("a1") + prefix(10) + "abc",            "xR", false, entry("a1") + entry("xR")},
        {entry("a1") + prefix(-1) + entry("x1"),      "xR", false, entry("a1") + entry("xR")},
        {entry("a1") + prefix(INT32_MAX) + entry("x1"), "xR", false, entry("a1") + entry("xR")},
    };
    for (const auto& c : cases) {
        put(c.before);
        CDistFile file;
        file.OpenPath(path());
        file.Replace(Keyed(c.record), c.remove);
        file.Close();
        EXPECT_EQ(bytes(), c.after) << testing::PrintToString(c.before) << " " << c.record << " " << c.remove;
    }
}

// After the three real entries comes a length far beyond the end of the file. From there entry
// borders can no longer be known, so q9 stays out of reach although its bytes are intact.
TEST_F(CDistFileTest, ReadersSkipEmptyEntriesAndStopAtDamage) {
    put(entry("a1") + entry("") + entry("x1") + entry("x2") + prefix(INT32_MAX) + entry("q9"));
    CDistFile file;
    file.OpenPath(path());
    std::vector<std::string> read;
    VStruct out;
    while (file.ReadNext(out)) {
        // Each record is handed over with its offset at the start, ready to be read, even though
        // the same object is filled again and again.
        EXPECT_EQ(out.Offset(), 0);
        read.push_back(contents(out));
    }
    EXPECT_EQ(read, (std::vector<std::string>{"a1", "x1", "x2"}));

    // The reading loop has already run to its end, so this also shows that Find searches from the
    // beginning and not from the current position. It stops at the first match.
    EXPECT_TRUE(file.Find(Keyed("x?"), out));
    EXPECT_EQ(contents(out), "x1");
    EXPECT_FALSE(file.Find(Keyed("q?"), out)) << "nothing is read past the damage";

    // A length the file cannot hold is not allocated.
    put(prefix(INT32_MAX) + "abc");
    VStruct untouched;
    // The contents changed under an open file, and the earlier reads left the position elsewhere,
    // so reading has to start over.
    file.SeekToBegin();
    EXPECT_FALSE(file.ReadNext(untouched));
    EXPECT_EQ(untouched.Capacity(), 0);
}

TEST_F(CDistFileTest, OpensInTheFolderSharedAndCloseCanRemove) {
    CDistFile file;
    file.Open(dir.path().u16string().c_str(), u"Blob.dat");
    EXPECT_EQ(file.GetFilePath(), path());
    EXPECT_EQ(file.GetLength(), 0);
    // Opening creates the file empty, and this record gives the second open something to read.
    file.Replace(Keyed("k"), false);

    CDistFile second;  // another open of the same file lives beside it
    second.OpenPath(path());
    VStruct out;
    EXPECT_TRUE(second.ReadNext(out));
    // Closing with true deletes the file even though the first object still has it open.
    second.Close(true);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "Blob.dat"));
    EXPECT_FALSE(second.IsOpen());
}

TEST_F(CDistFileTest, AnExclusiveOpenElsewhereRefusesTheOpen) {
    testing_support::Peer peer;
    // The second argument tells whether the peer shares the file: false here keeps others out,
    // while the lock tests pass true.
    ASSERT_EQ(peer.open(path(), false), "ok");
    CDistFile file;
    EXPECT_EQ(causeOf([&] { file.OpenPath(path()); }), MLib::kSharingViolation);
    EXPECT_FALSE(file.IsOpen());
}

// The lock is tried 11 times with a wait between, as the peer holds bytes 0..3.
TEST_F(CDistFileTest, ReplaceWaitsForTheLockThenGivesUp) {
    put(entry("a1"));
    testing_support::Peer peer;
    ASSERT_EQ(peer.open(path(), true), "ok");
    ASSERT_EQ(peer.lock(0, 4), "ok");
    CDistFile file;
    file.OpenPath(path());
    {
        testing_support::ScopedSleeper sleeper;
        // Ten waits of 1000 ms lie between the eleven tries, and no wait follows the last one.
        // After that the failure is reported and the file is unchanged.
        EXPECT_EQ(causeOf([&] { file.Replace(Keyed("xR"), false); }), MLib::kLockViolation);
        EXPECT_EQ(sleeper.count(), 10);
        EXPECT_EQ(sleeper.totalMs(), 10 * 1000);
    }
    EXPECT_EQ(bytes(), entry("a1"));

    // A new sleeper starts counting from zero. The peer lets go during the fifth wait, so the
    // sixth try gets the lock and the count stays at 5.
    testing_support::ScopedSleeper sleeper;
    sleeper.at(5, [&] { ASSERT_EQ(peer.unlock(0, 4), "ok"); });
    file.Replace(Keyed("xR"), false);
    EXPECT_EQ(sleeper.count(), 5);
    EXPECT_EQ(bytes(), entry("a1") + entry("xR"));
    EXPECT_EQ(peer.lock(0, 4), "ok") << "the rewrite let the lock go";
}

TEST_F(CDistFileTest, AFailedRewriteLetsTheLockGo) {
    put(entry("a1"));
    CDistFile file;
    file.OpenPath(path());
    {
        // The fault lasts only for this block, so the peer's calls below run on normal file
        // functions.
        testing_support::ScopedFileFaults full(sys::FileCall::Write, 1, ENOSPC);
        EXPECT_EQ(causeOf([&] { file.Replace(Keyed("xR"), false); }), MLib::kDiskFull);
    }
    testing_support::Peer peer;
    ASSERT_EQ(peer.open(path(), true), "ok");
    // The file object is still open here, so the lock must have been released by the failure path
    // of Replace and not by a close.
    EXPECT_EQ(peer.lock(0, 4), "ok");
}

}  // namespace
