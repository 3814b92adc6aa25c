// Two real processes on one file: the peer (tests/support/peer) takes the
// same share sentinel and update locks a record file does.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "foundation/mlib/MFile.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/Peer.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kShared = MFile::kHeaderMode | MFile::kShared;
constexpr int kExclusive = MFile::kHeaderMode;
constexpr int64_t kRecords = 12;  // offset of record 1: prefix, no header block

class MFilePeer : public ::testing::Test {
protected:
    void SetUp() override {
        writeFileBytes(path, le32({2, 4, 0}) + "one!two!");
    }
    TempDir dir;
    std::u16string path = dir.file("TvcCom01.dat");
    Peer peer;
    ScopedSleeper sleeper;
    ScopedRetryAnswer no{RetryAnswer::No};
    MFile f;
};

TEST_F(MFilePeer, ShareModesMeetAsOnWindows) {
    struct Case { bool peerShared; int ourFlags; int cause; } cases[] = {
        {true,  kShared,    0},
        {true,  kExclusive, 11},
        {false, kShared,    11},
        {false, kExclusive, 11},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(peer.open(path, c.peerShared), "ok");
        EXPECT_EQ(causeOf([&] { f.OpenPath(path, 4, c.ourFlags); }), c.cause)
            << c.peerShared << " " << c.ourFlags;
        f.Close();
        peer.send("close");
    }
    // And the other way round: our open keeps the peer out.
    f.OpenPath(path, 4, kExclusive);
    EXPECT_EQ(peer.open(path, true), "conflict");
}

TEST_F(MFilePeer, ALockIsRetriedAndTakenWhenThePeerLetsGo) {
    ASSERT_EQ(peer.open(path, true), "ok");
    f.OpenPath(path, 4, kShared);
    ASSERT_EQ(peer.lock(0, 20), "ok");
    EXPECT_EQ(causeOf([&] { f.Lock(); }), 12);
    EXPECT_EQ(sleeper.totalMs(), 10000);
    EXPECT_EQ(no.questions().size(), 1u);

    sleeper.at(sleeper.count() + 3, [&] { peer.unlock(0, 20); });
    f.Lock();
    EXPECT_EQ(peer.lock(0, 1), "conflict");
    f.Unlock();
    EXPECT_EQ(peer.lock(0, 1), "ok");
}

// With a real clock: the peer lets go after 30 ms, and what we wait after
// that, summed over the pauses that began once it had let go, stays within
// one capped pause, for a lock and for a read meeting the peer's lock.
TEST_F(MFilePeer, AWaitEndsWithinAPauseOfThePeersRelease) {
    ASSERT_EQ(peer.open(path, true), "ok");
    f.OpenPath(path, 4, kShared);
    char record[4];
    const std::function<void()> operations[] = {[&] { f.Lock(); }, [&] { f.ReadRecord(record, 1); }};
    for (const auto& operation : operations) {
        ASSERT_EQ(peer.lock(0, 20), "ok");
        std::atomic<bool> released{false};
        long long afterRelease = 0;
        ScopedSleeper real([&](int ms) {
            const bool after = released;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            if (after)
                afterRelease += ms;
        });
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            peer.unlock(0, 20);
            released = true;
        });
        operation();
        releaser.join();
        EXPECT_LE(afterRelease, 8);
        EXPECT_TRUE(no.questions().empty());
        f.Unlock();
    }
}

TEST_F(MFilePeer, AnUnlockedReadWaitsAnUnlockedWriteFailsAtOnce) {
    ASSERT_EQ(peer.open(path, true), "ok");
    f.OpenPath(path, 4, kShared);
    ASSERT_EQ(peer.lock(0, 20), "ok");
    ASSERT_EQ(peer.write(kRecords + 4, "TWO!"), "ok");

    sleeper.at(2, [&] { peer.unlock(0, 20); });
    char record[4];
    f.ReadRecord(record, 2);
    EXPECT_EQ(std::string(record, 4), "TWO!");
    EXPECT_EQ(sleeper.count(), 2);

    ASSERT_EQ(peer.lock(0, 20), "ok");
    EXPECT_EQ(causeOf([&] { f.WriteRecord("xxxx", 1); }), 12);
    EXPECT_EQ(sleeper.count(), 2);  // not retried
    EXPECT_EQ(peer.read(kRecords, 4), "one!");
}

TEST_F(MFilePeer, AppendsOfThePeerShowInOurCount) {
    ASSERT_EQ(peer.open(path, true), "ok");
    f.OpenPath(path, 4, kShared);
    EXPECT_EQ(f.GetRecordCount(), 2);
    ASSERT_EQ(peer.write(kRecords + 8, "3rd!"), "ok");
    ASSERT_EQ(peer.write(0, le32({3})), "ok");
    EXPECT_EQ(f.GetRecordCount(), 3);
    char record[4];
    f.ReadRecord(record, 3);
    EXPECT_EQ(std::string(record, 4), "3rd!");
}

TEST_F(MFilePeer, AKilledPeerLeavesNothingHeld) {
    ASSERT_EQ(peer.open(path, false), "ok");
    ASSERT_EQ(peer.lock(0, 20), "ok");
    peer.kill();
    f.OpenPath(path, 4, kExclusive);
    f.Lock();
    EXPECT_EQ(no.questions().size(), 0u);
}

// A descriptor inherited by a child would keep the open file description,
// and with it the exclusive share lock, alive after our close.
TEST_F(MFilePeer, AChildWeStartedDoesNotKeepOurClosedFileLocked) {
    f.OpenPath(path, 4, kExclusive);
    f.Lock();
    Peer child;
    f.Close();
    ASSERT_EQ(peer.open(path, true), "ok");
    EXPECT_EQ(peer.lock(0, 20), "ok");
}

// Classic fcntl locks would fail here: closing any descriptor of the file
// drops all of the process's locks on it.
TEST_F(MFilePeer, ClosingASecondOpenOfOurFileKeepsOurLock) {
    f.OpenPath(path, 4, MFile::kShared);  // plain: the second open reads nothing
    f.Lock();
    {
        MFile second;
        second.OpenPath(path, 4, MFile::kShared);
    }
    ASSERT_EQ(peer.open(path, true), "ok");
    EXPECT_EQ(peer.lock(0, 1), "conflict");
}

}  // namespace
