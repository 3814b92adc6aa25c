// An upload that keeps failing is a stall the cashier sees: the link pane
// shows the error and one box says why, until an upload gets through; the
// receipts that waited then go up once.
#include <gtest/gtest.h>

#include <string>

#include "tests/register_app/link/PostingWorld.h"
#include "tests/support/ScopedFullFolder.h"

namespace {

using namespace link_test;

constexpr char16_t kFull[] = u"Disk prepunjen.";
const std::pair<std::u16string, bool> kErrorPane{u"VESBO GREŠKA", true};

class UploadStallTest : public PostingWorldTest {
protected:
    UploadStallTest() { StartWithABacklogOfThree(); }

    std::vector<Message> Shown() const {
        std::vector<Message> out;
        for (const Message& m : host.messages)
            if (!m.silent)
                out.push_back(m);
        return out;
    }
};

TEST_F(UploadStallTest, AFullAccountingDiskShowsInThePaneAndOnceInABoxUntilAnUploadGetsThrough) {
    {
        testing_support::ScopedFullFolder full(YearPath());
        for (int poll = 0; poll < 8; ++poll)
            link->Poll();
        EXPECT_EQ(SentOf(1), 4);
    }
    const std::vector<Message> shown = Shown();
    ASSERT_EQ(shown.size(), 1u) << "one box for the whole stall";
    EXPECT_NE(shown[0].text.find(kFull), std::u16string::npos) << sys::toUtf8(shown[0].text);
    EXPECT_EQ(shown[0].severity, 1);
    EXPECT_FALSE(shown[0].blocking) << "receipts can still be issued";
    EXPECT_EQ(host.Count(u"Poslednja greška se ponavlja."), 1) << "the log keeps its throttle";
    ASSERT_FALSE(host.panes.empty());
    EXPECT_EQ(host.panes.back(), kErrorPane);
    // Only the first poll, before its upload failed, showed the link as well.
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkConnected});

    // Space is back: the next poll sends what waited, and the pane is well again.
    link->Poll();
    ExpectPostedOnce(1, "after the disk had room again");
    EXPECT_EQ(host.states.back(), repl::kLinkConnected);
    EXPECT_EQ(Shown().size(), 1u);
    EXPECT_EQ(link->uploadErrors.RepeatCount(), 0);
}

TEST_F(UploadStallTest, AStallAfterOneThatEndedIsShownAgain) {
    for (int stall = 1; stall <= 2; ++stall) {
        if (stall == 2)
            MakeReceipts(1, 8, 7);  // something to send in the second one
        {
            testing_support::ScopedFullFolder full(YearPath());
            link->Poll();
            link->Poll();
        }
        EXPECT_EQ(Shown().size(), size_t(stall));
        link->Poll();
        EXPECT_EQ(host.states.back(), repl::kLinkConnected);
    }
    ExpectPostedOnce(1, "after two stalls");
}

TEST_F(UploadStallTest, AConnectionLostDuringAStallShowsTheErrorAgainOnceItIsBack) {
    {
        testing_support::ScopedFullFolder full(YearPath());
        link->Poll();
        // The share goes and comes back while the disk is still full.
        const auto cfg = YearPath() / "MnCfg.dat";
        std::filesystem::rename(cfg, YearPath() / "MnCfg.away");
        link->Poll();
        EXPECT_EQ(host.states.back(), repl::kLinkLost);
        const size_t panes = host.panes.size();
        std::filesystem::rename(YearPath() / "MnCfg.away", cfg);
        link->Poll();
        EXPECT_EQ(host.states.back(), repl::kLinkConnected) << "the connection is back";
        ASSERT_EQ(host.panes.size(), panes + 1) << "and the error is shown over it";
    }
    EXPECT_EQ(host.panes.back(), kErrorPane);
    EXPECT_EQ(Shown().size(), 1u);
}

}  // namespace
