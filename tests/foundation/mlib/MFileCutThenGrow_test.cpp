#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "foundation/mlib/MFile.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

// Six records "old1".."old6" stored, then a locked update that rewrites
// the first; the bytes stored before it.
std::string SixRecordsInAnUpdate(MFile& f, const std::u16string& path) {
    f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
    f.WriteHeader("hh");
    for (const char* r : {"old1", "old2", "old3", "old4", "old5", "old6"})
        f.WriteRecord(r, f.GetRecordCount() + 1);
    const std::string before = fileBytes(path);
    f.Lock();
    f.BeginCache();
    f.WriteRecord("new1", 1);
    return before;
}

// A cut with a locked update, then a truncation that reaches above the cut
// in the same update: the records cut away must not come back, and nothing
// of the update reaches the disk before its end.
TEST(MFileCutThenGrow, RecordsCutInTheUpdateDoNotReturnAndTheDiskWaitsForItsEnd) {
    TempDir dir;
    const std::u16string path = dir.file("TrRb.dat");
    MFile f;
    const std::string before = SixRecordsInAnUpdate(f, path);
    f.Truncate(3);  // goes with the update
    f.Truncate(5);  // above the cut, below the stored count
    EXPECT_EQ(fileBytes(path), before) << "the disk moved inside the update";
    char got[5] = {};
    f.ReadRecord(got, 4);
    EXPECT_NE(std::string(got, 4), "old4") << "a record cut in the update came back";
    f.EndCache();
    f.Unlock();
    const std::string after = fileBytes(path);
    EXPECT_EQ(after.find("old4"), std::string::npos) << "a cut record is stored again";
    EXPECT_EQ(after.find("old5"), std::string::npos) << "a cut record is stored again";
}

// Truncations one after another inside one update: the disk keeps the six
// records until the update ends, and then holds what the update left, the
// records it grew back as zeros.
TEST(MFileCutThenGrow, EveryTruncationAfterACutGoesWithTheUpdate) {
    const std::string z(4, '\0');
    struct Case {
        const char* what;
        std::vector<int> cuts;
        std::string records;  // stored after the update
    } cases[] = {
        {"a cut, then a truncation above it and below the count", {3, 5}, "new1old2old3" + z + z},
        {"a cut, then a truncation above the count", {3, 8}, "new1old2old3" + z + z + z + z + z},
        {"a cut, then a truncation to 0", {3, 0}, ""},
        {"a cut to 0, then a truncation upward", {0, 2}, z + z},
        {"a cut, then a truncation to it", {3, 3}, "new1old2old3"},
        {"two cuts, then a truncation between them", {4, 2, 3}, "new1old2" + z},
        {"a truncation upward alone", {8}, "new1old2old3old4old5old6" + z + z},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::u16string path = dir.file("TrRb.dat");
        MFile f;
        const std::string before = SixRecordsInAnUpdate(f, path);
        for (const int n : c.cuts)
            f.Truncate(n);
        EXPECT_EQ(fileBytes(path), before) << c.what << ": the disk moved inside the update";
        const int count = c.cuts.back();
        EXPECT_EQ(f.GetRecordCount(), count) << c.what;
        for (int n = 1; n <= count; ++n) {
            std::string got(4, '?');
            f.ReadRecord(got.data(), n);
            EXPECT_EQ(got, c.records.substr(size_t(n - 1) * 4, 4)) << c.what << ", record " << n;
        }
        f.EndCache();
        f.Unlock();
        const std::string after = fileBytes(path);
        EXPECT_EQ(valueAt<int32_t>(after, 0), count) << c.what;
        EXPECT_EQ(after.substr(MFile::kPrefixSize + 2), c.records) << c.what;
        MFile again;
        again.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
        EXPECT_EQ(again.GetRecordCount(), count) << c.what;
    }
}

// A truncation to the count the update has reached (records appended in
// it, none cut): it changes nothing of the update, and nothing of it may
// reach the disk before the update's end, the count naming the appended
// records least of all: a process killed then would leave them counted, as
// zeros, without the rest of the update.
TEST(MFileCutThenGrow, ATruncationToTheCountAnUpdateAppendedToWaitsForItsEnd) {
    struct Case { const char* what; std::vector<const char*> appended; } cases[] = {
        {"one record appended, then a truncation to the count", {"new7"}},
        {"two records appended, then a truncation to the count", {"new7", "new8"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::u16string path = dir.file("TrRb.dat");
        MFile f;
        const std::string before = SixRecordsInAnUpdate(f, path);
        for (const char* r : c.appended)
            f.WriteRecord(r, f.GetRecordCount() + 1);
        const int count = f.GetRecordCount();
        f.Truncate(count);
        EXPECT_EQ(fileBytes(path), before) << c.what << ": the disk moved inside the update";
        EXPECT_EQ(valueAt<int32_t>(fileBytes(path), 0), 6) << c.what << ": the stored count names the appended records";
        f.EndCache();
        f.Unlock();
        const std::string after = fileBytes(path);
        EXPECT_EQ(valueAt<int32_t>(after, 0), count) << c.what;
        std::string records = "new1old2old3old4old5old6";
        for (const char* r : c.appended)
            records += r;
        EXPECT_EQ(after.substr(MFile::kPrefixSize + 2), records) << c.what;
    }
}

// The same update in a process killed before its end: the file holds what
// it held before, and no record of the update is counted.
TEST(MFileCutThenGrow, AProcessKilledAfterATruncationToTheCountLeavesTheUpdateAbsent) {
    TempDir dir;
    const std::u16string path = dir.file("TrRb.dat");
    {
        MFile f;
        SixRecordsInAnUpdate(f, path);
        f.EndCache();
        f.Unlock();
    }
    const std::string before = fileBytes(path);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        MFile f;
        f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
        f.Lock();
        f.BeginCache();
        f.WriteRecord("new7", 7);
        f.Truncate(7);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    MFile again;
    again.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
    EXPECT_EQ(again.GetRecordCount(), 6) << "a record of an update that never ended is counted";
    EXPECT_EQ(fileBytes(path), before);
}

}  // namespace
