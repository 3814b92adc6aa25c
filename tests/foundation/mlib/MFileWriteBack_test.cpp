// One write of an update's write-back failing once, the later ones working:
// what the file shows afterwards is the update whole or nothing of it, also
// after the next flush.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "foundation/mlib/MFile.h"
#include "platform/sys/utf.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

TEST(MFileWriteBack, AnAppendWhoseCountFailsToReachTheFileNeverShows) {
    // Writes of the write-back: 1 the appended record, 2 the journal of the
    // header (rewritten in place), 3 the count, 4 the header.
    struct Case { int failingWrite; bool appendedShows; } cases[] = {
        {1, false},
        {2, false},
        {3, false},
        {4, true},  // the count is on the file: what is written stays
    };
    TempDir dir;
    ScopedSleeper sleeper;
    ScopedRetryAnswer no{RetryAnswer::No};
    const std::u16string path = dir.file("TrRac01.dat");
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        MFile f;
        f.OpenPath(path, 8, MFile::kHeaderMode | MFile::kShared, 4);
        f.WriteRecord("record-1", 1);
        f.WriteHeader("cnt1");
        f.Flush();
        const std::string before = fileBytes(path);
        f.Lock();
        f.BeginCache();
        f.WriteRecord("record-2", 2);
        f.WriteHeader("cnt2");
        {
            ScopedFileFaults once(FileCall::Write, c.failingWrite, EIO);
            EXPECT_NE(causeOf([&] { f.EndCache(); }), 0) << c.failingWrite;
        }
        f.Unlock();  // flushes what is still owed
        f.Flush();
        if (c.appendedShows) {
            EXPECT_EQ(f.GetRecordCount(), 2) << c.failingWrite;
        } else {
            EXPECT_EQ(fileBytes(path), before) << c.failingWrite;
            EXPECT_EQ(f.GetRecordCount(), 1) << c.failingWrite;
            const std::string journal = sys::toUtf8(path) + ".jnl";
            EXPECT_TRUE(!std::filesystem::exists(journal) || !fileBytes(journal).starts_with("MJN2"))
                << c.failingWrite << ": nothing was rewritten, the journal is emptied";
        }
        f.Close();
    }
}

}  // namespace
