// Another register or the back office holding a lock on a file the link
// needs: the link waits, and when the lock outlasts the wait it stores
// nothing half, reports the error within its limits and goes on once the
// lock is gone.
#include <gtest/gtest.h>

#include <string>

#include "accounting_db/CTvcCom.h"
#include "tests/register_app/link/PostingWorld.h"
#include "tests/support/Peer.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;

constexpr char16_t kRepeat[] = u"Poslednja greška se ponavlja.";

class UploadPeerLockTest : public PostingWorldTest {
protected:
    UploadPeerLockTest() { StartWithABacklogOfThree(); }
    // The peer holds the lock an update takes on the company folder's file.
    void Hold(const std::string& name) {
        ASSERT_EQ(peer.open(U(CompanyPath() / name), true), "ok") << name;
        ASSERT_EQ(peer.lock(0, 1 << 30), "ok") << name;
    }
    void Release() { ASSERT_EQ(peer.unlock(0, 1 << 30), "ok"); }
    void ExpectUnchanged(const FolderSnapshot& before, const std::string& at) {
        const FolderSnapshot now(YearPath());
        EXPECT_EQ(now.Files().size(), before.Files().size()) << at;
        for (const auto& [path, bytes] : before.Files())
            EXPECT_TRUE(testing_support::fileBytes(path) == bytes) << path << " changed, " << at;
        EXPECT_EQ(SentOf(1), 4) << at;
    }

    testing_support::Peer peer;
};

// The receipt files come first in the posting's lock set, the VAT items late.
const char* const kPostingFiles[] = {"TrRac01.dat", "Popdv.dat"};

TEST_F(UploadPeerLockTest, ALockReleasedWhileTheLinkWaitsHoldsNothingUp) {
    for (const char* file : kPostingFiles) {
        SCOPED_TRACE(file);
        Hold(file);
        const int pauses = fast.count();
        fast.at(pauses + 3, [&] { Release(); });
        EXPECT_TRUE(link->Upload());
        EXPECT_GE(fast.count(), pauses + 3);  // it waited for the lock
        EXPECT_TRUE(host.messages.empty());
        ExpectPostedOnce(1, file);
        MakeReceipts(1, 14, 7);  // the next file's backlog
    }
}

TEST_F(UploadPeerLockTest, ALockHeldPastTheWaitStoresNothingAndIsReportedWithinLimits) {
    for (const char* file : kPostingFiles) {
        SCOPED_TRACE(file);
        const FolderSnapshot start(year.dir.path());
        const FolderSnapshot before(YearPath());
        Hold(file);
        EXPECT_FALSE(link->Upload());
        ExpectUnchanged(before, file);
        ASSERT_EQ(host.messages.size(), 1u);
        const std::u16string error = host.messages[0].text;
        EXPECT_NE(error.find(sys::fromUtf8(file)), std::u16string::npos) << sys::toUtf8(error);
        for (int i = 0; i < 10; ++i)
            link->Poll();
        ExpectUnchanged(before, file);
        std::vector<std::u16string> expected(5, error);
        expected.push_back(kRepeat);
        std::vector<std::u16string> logged, shown;
        for (const Message& m : host.messages) {
            EXPECT_TRUE(m.logged);
            (m.silent ? logged : shown).push_back(m.text);
        }
        EXPECT_EQ(logged, expected);
        // A lock that outlasts a second poll is a stall the cashier sees once.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].find(sys::fromUtf8(file)), std::u16string::npos) << sys::toUtf8(shown[0]);
        ASSERT_FALSE(host.panes.empty());
        EXPECT_EQ(host.panes.back(), (std::pair<std::u16string, bool>{u"VESBO GREŠKA", true}));

        Release();
        link->Poll();
        ExpectPostedOnce(1, file);
        EXPECT_EQ(link->uploadErrors.RepeatCount(), 0);
        ASSERT_FALSE(host.states.empty());
        EXPECT_EQ(host.states.back(), repl::kLinkConnected) << "the pane is well again";
        // Back to where the next file starts: 5..7 not sent.
        start.Restore();
        host.messages.clear();
        host.states.clear();
        host.panes.clear();
    }
}

TEST_F(UploadPeerLockTest, ALockedLinkRecordMeansNoTransferThatPollAndNoPaneChange) {
    // The back office wrote the record once (an empty file reads as zeros
    // without a read to wait for).
    CTvcCom(loc).SetStopFlag(0);
    const FolderSnapshot before(YearPath());
    Hold("TvcCom01.dat");
    link->Poll();
    ExpectUnchanged(before, "link record locked");
    EXPECT_TRUE(host.states.empty());
    EXPECT_TRUE(host.panes.empty());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].text.find(u"TvcCom01.dat"), std::u16string::npos);

    Release();
    link->Poll();
    ExpectPostedOnce(1, "link record free");
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkConnected});
}

}  // namespace
