// The upload into the real accounting receipts when the register dies or
// loses power before any call of the file-I/O seam that changes a file or
// syncs it, or between the files of one round of syncs, or in a sync that
// keeps only some pages of a write-out: the next run sends what is left,
// and every receipt ends up stored and posted once.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/sys/file_io.h"
#include "tests/register_app/link/PostingWorld.h"
#include "tests/support/SharedPowerCut.h"
#include "tests/support/TempDir.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;

class UploadCrashTest : public PostingWorldTest {
protected:
    UploadCrashTest() { StartWithABacklogOfThree(); }
};

TEST_F(UploadCrashTest, AnUploadKilledAtAnyChangeIsCompletedOnceByTheNextRun) {
    const FolderSnapshot before(year.dir.path());
    int n = 1;
    for (;; ++n) {
        before.Restore();
        const int code = InChild([&] {
            KilledAtChange dying(sys::currentFileIo(), n);
            sys::ScopedFileIo scope(dying);
            return link->Upload() ? 0 : 1;
        });
        const std::string at = "killed at change " + std::to_string(n);
        ASSERT_TRUE(code == 0 || code == KilledAtChange::kExitCode) << at << ": exit " << code;
        ExpectSentIsStored(1, at);
        // The register started again: its first poll, here, where no
        // record file is open and the link has not run.
        link->Poll();
        ExpectPostedOnce(1, at);
        if (code == 0 || HasFailure())
            break;
    }
    EXPECT_GT(n, 40);
}

TEST_F(UploadCrashTest, APowerCutAtAnyChangeNeverCountsAReceiptTheAccountingFilesLost) {
    const FolderSnapshot before(year.dir.path());
    int changes = 0, insideRounds = 0;
    PowerCutAtEveryChange([&] { before.Restore(); }, [&] { link->Upload(); },
                          [&](const PowerCut& cut, bool) {
                              const std::string at = cut.Text();
                              ExpectSentIsStored(1, at);
                              EXPECT_TRUE(link->Upload()) << at;
                              ExpectPostedOnce(1, at);
                              changes = cut.change;
                              insideRounds += cut.pass > 0;
                          });
    EXPECT_GT(changes, 40);
    EXPECT_GT(insideRounds, 0);  // the posting syncs in rounds of several files
}

// Receipt 37's key splits a leaf of the invoice index, whose pages span
// two pages of the disk by then: a new leaf appended, the split leaf, its
// parent and the header rewritten in place. A cut in any sync of its
// upload may keep any of those pages, in any order, leaving the update's
// journal marked. The posting looks the receipt up before it locks
// anything: the next poll completes the update and sends receipt 37, where
// a look-up that trusted the pages the cut left would fail at every poll.
TEST_F(UploadCrashTest, AnIndexSplitACutLeftPartWrittenIsCompletedByTheNextPoll) {
    ASSERT_TRUE(link->Upload());
    MakeReceipts(1, 36, 7);
    ASSERT_TRUE(link->Upload());
    MakeReceipts(1, 37, 36);
    const FolderSnapshot before(year.dir.path());
    testing_support::TempDir modelDir;
    sys::SharedDisk disk((modelDir.path() / "model").string());
    int subsets = 0;
    testing_support::SharedCutAtEveryCall(
        disk, {year.dir.path().string()}, sys::CutCount::Changes, testing_support::PageCuts::Subsets,
        [&] { before.Restore(); }, [&] { link->Upload(); },
        [&](const testing_support::SharedCut& cut, bool) {
            subsets += cut.keeps;
            link->Poll();
            ExpectPostedOnce(1, cut.Text());
        });
    EXPECT_GT(subsets, 0);
    std::printf("%d cuts kept some pages of a write-out\n", subsets);
}

TEST_F(UploadCrashTest, AnEmptyCounterSendsEverythingAgainAndNothingIsWritten) {
    ASSERT_TRUE(link->Upload());
    testing_support::writeFileBytes(DataPath() / "RepTo.dat", "");
    const FolderSnapshot accounting(YearPath());
    EXPECT_TRUE(link->Upload());
    EXPECT_EQ(SentOf(1), 7);
    for (const auto& [path, bytes] : accounting.Files())
        EXPECT_EQ(testing_support::fileBytes(path), bytes) << path;
    EXPECT_EQ(FolderSnapshot(YearPath()).Files().size(), accounting.Files().size());
    ExpectPostedOnce(1, "after the empty counter");
}

}  // namespace
