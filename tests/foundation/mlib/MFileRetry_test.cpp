/*
 * Checks what MFile does when another open or lock stands in its way: it pauses and tries again
 * until the retry time is used up, then asks the user, where Yes starts a new round and No throws
 * the cause. The holder object creates the conflict and the other object meets it. A sleeper adds
 * up the pauses and can run an action at a chosen one, and prepared answers stand in for the
 * message box and record its texts. Writes are the exception, failing at the first conflict.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "foundation/mlib/MFile.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/foundation/mlib/ScopedRetrySettings.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kShared = MFile::kHeaderMode | MFile::kShared;
const std::u16string kAsk = u"\n\nPONOVNI POKUŠAJ?";

// Two MFile objects in one process meet as two Windows handles do.
class MFileRetry : public ::testing::Test {
protected:
    // Record 1 gives the later locks and reads something to meet, and the shared open lets other
    // open the same file.
    void SetUp() override {
        holder.OpenPath(path, 4, kShared, 0);
        holder.WriteRecord("data", 1);
    }
    // Builds the whole text, so it only fits messages of at most 254 characters before kAsk;
    // longer ones are cut, as the last test shows.
    std::u16string question(const char16_t* cause) const {
        return u"Greška:\nFajl: " + path + u"\n" + cause + kAsk;
    }
    // The order matters: path is built from dir, and since members are destroyed in reverse, both
    // files close before the folder goes.
    TempDir dir;
    std::u16string path = dir.file("Roba.dat");
    MFile holder, other;
    ScopedSleeper sleeper;
};

// Ten seconds of pauses, counted through the sleeper, before each question;
// every pause is followed by one more attempt.
TEST_F(MFileRetry, SharingViolationOnOpenIsRetriedForTenSecondsThenAsked) {
    struct Case { std::vector<RetryAnswer> answers; bool ask; int rounds, questions; } cases[] = {
        {{RetryAnswer::No},                   true,  1, 1},
        {{RetryAnswer::Yes, RetryAnswer::No}, true,  2, 2},  // Yes starts ten more seconds at once
        {{RetryAnswer::Yes},                  false, 1, 0},  // asking off: no box
    };
    // SetUp opened the file as shared, which would let other in, so the holder takes it again
    // without that flag.
    holder.Close();
    holder.OpenPath(path, 4, MFile::kHeaderMode, 0);  // exclusive
    for (const auto& c : cases) {
        ScopedRetrySettings settings(10, c.ask);
        ScopedRetryAnswer answers(c.answers);
        ScopedFileFaults counter;
        // The sleeper lives through all the rows, so each row measures its own share as a
        // difference.
        const int sleepsBefore = sleeper.count();
        const long long msBefore = sleeper.totalMs();
        EXPECT_EQ(causeOf([&] { other.OpenPath(path, 4, kShared, 0); }), 11);
        EXPECT_FALSE(other.IsOpen());
        EXPECT_EQ(sleeper.totalMs() - msBefore, c.rounds * 10000LL);
        // A round begins with an attempt and makes one more after each pause. Two rounds of n
        // pauses therefore give 2n + 2 opens, which is the pause count plus the rounds.
        EXPECT_EQ(counter.io().calls(FileCall::Open), sleeper.count() - sleepsBefore + c.rounds);
        ASSERT_EQ(answers.questions().size(), size_t(c.questions));
        for (const auto& q : answers.questions())
            EXPECT_EQ(q, question(u"Zadati režim deljivog pristupa fajlu nije moguć."));
    }
}

// The pauses start at 1 ms and double to 8 ms, so a conflict that ends is
// noticed within 8 ms; the retry count sets the wait before the question.
TEST(MFileRetryPauses, StartShortDoubleStayCappedAndSumToTheRetryTime) {
    // The total must be exact although pauses are capped: for 1000 ms, 1 + 2 + 4 and 124 pauses of
    // 8 make 999, so a shorter pause has to supply the last 1 ms.
    struct Case { int retries; std::vector<int> first; long long totalMs; } cases[] = {
        {0,  {},                  0},      // asked at the first conflict
        {1,  {1, 2, 4, 8, 8, 8},  1000},
        {2,  {1, 2, 4, 8, 8},     2000},
        {10, {1, 2, 4, 8, 8, 8},  10000},
    };
    TempDir dir;
    const std::u16string path = dir.file("Roba.dat");
    MFile holder, other;
    holder.OpenPath(path, 4, kShared, 0);
    holder.WriteRecord("data", 1);
    other.OpenPath(path, 4, kShared, 0);
    holder.Lock();
    for (const auto& c : cases) {
        ScopedRetrySettings settings(c.retries, true);
        std::vector<int> pauses;
        ScopedSleeper sleeper([&](int ms) { pauses.push_back(ms); });
        ScopedRetryAnswer no(RetryAnswer::No);
        EXPECT_EQ(causeOf([&] { other.Lock(); }), 12);
        EXPECT_EQ(no.questions().size(), 1u) << c.retries;
        EXPECT_EQ(sleeper.totalMs(), c.totalMs) << c.retries;
        // Guards the iterator arithmetic below, which would run past the end if there were fewer
        // pauses than expected.
        ASSERT_GE(pauses.size(), c.first.size());
        EXPECT_EQ(std::vector<int>(pauses.begin(), pauses.begin() + c.first.size()), c.first) << c.retries;
        for (int ms : pauses)
            EXPECT_LE(ms, 8);
    }
}

TEST_F(MFileRetry, TheOpenSucceedsOnceTheHolderLetsGo) {
    holder.Close();
    holder.OpenPath(path, 4, MFile::kHeaderMode, 0);
    ScopedRetryAnswer none(RetryAnswer::No);
    // The file is released during the third pause, after 1 + 2 + 4 ms, so the attempt that follows
    // succeeds and no question comes up.
    sleeper.at(3, [&] { holder.Close(); });
    other.OpenPath(path, 4, kShared, 0);
    EXPECT_EQ(sleeper.count(), 3);
    EXPECT_TRUE(none.questions().empty());
}

TEST_F(MFileRetry, TheRetryCountSetsTheWaitBeforeTheQuestion) {
    other.OpenPath(path, 4, kShared, 0);
    holder.Lock();
    ScopedRetrySettings two(2, true);
    ScopedRetryAnswer no(RetryAnswer::No);
    EXPECT_EQ(causeOf([&] { other.Lock(); }), 12);
    EXPECT_EQ(sleeper.totalMs(), 2000);
    ASSERT_EQ(no.questions().size(), 1u);
    EXPECT_EQ(no.questions()[0], question(u"Pristup nije moguć zbog zaključanosti dela fajla."));
    EXPECT_EQ(other.GetLockLevel(), 0);
}

// No retry settings are given here, so the 20000 ms also pin the defaults: ten seconds a round,
// with asking on.
TEST_F(MFileRetry, LockAndReadRetriesAlike) {
    other.OpenPath(path, 4, kShared, 0);
    holder.Lock();
    char buffer[4];
    const std::function<void()> operations[] = {[&] { other.Lock(); }, [&] { other.ReadRecord(buffer, 1); }};
    for (const auto& operation : operations) {
        ScopedRetryAnswer answers({RetryAnswer::Yes, RetryAnswer::No});
        const long long before = sleeper.totalMs();
        EXPECT_EQ(causeOf(operation), 12);
        EXPECT_EQ(sleeper.totalMs() - before, 20000);
        EXPECT_EQ(answers.questions().size(), 2u);
    }
}

TEST_F(MFileRetry, AReadWaitsForTheLockAndThenGetsTheData) {
    other.OpenPath(path, 4, kShared, 0);
    holder.Lock();
    // The holder may write under its own lock. Getting "new!" rather than "data" shows that the
    // read waited for the unlock at the fourth pause.
    holder.WriteRecord("new!", 1);
    sleeper.at(4, [&] { holder.Unlock(); });
    char buffer[4];
    other.ReadRecord(buffer, 1);
    EXPECT_EQ(std::string(buffer, 4), "new!");
    EXPECT_EQ(sleeper.count(), 4);
}

// The lock covers the file as it is when taken, not as it was when first tried.
TEST_F(MFileRetry, ALockCoversWhatTheHolderAppendedWhileItWaited) {
    other.OpenPath(path, 4, kShared, 0);
    holder.Lock();
    // Record 2 appears during the second pause, between two attempts of other.Lock(). A range
    // worked out once before the first attempt would end at record 1, and the holder's read of
    // record 2 below would then go through.
    sleeper.at(2, [&] {
        holder.WriteRecord("more", 2);
        holder.Unlock();
    });
    other.Lock();
    // Set only now because other.Lock() needed its retries; from here a conflict should fail at
    // once.
    ScopedRetrySettings none(0, false);
    char buffer[4];
    EXPECT_EQ(causeOf([&] { holder.ReadRecord(buffer, 2); }), 12);
    other.Unlock();
    holder.ReadRecord(buffer, 2);
    EXPECT_EQ(std::string(buffer, 4), "more");
}

// Any failure of the lock call counts, not only a conflict; the last one's
// cause is asked about and thrown.
TEST_F(MFileRetry, ALockFailingWithAnotherErrorIsRetriedAndCarriesItsCause) {
    ScopedRetrySettings two(2, true);
    ScopedRetryAnswer answers({RetryAnswer::Yes, RetryAnswer::No});
    // Every SetLock from the first one after this point fails, so no attempt can succeed and both
    // rounds run their full 2000 ms.
    ScopedFileFaults faults(FileCall::SetLock, 1, EIO, FaultRepeat::FromThenOn);
    EXPECT_EQ(causeOf([&] { holder.Lock(); }), 10);
    EXPECT_EQ(faults.io().calls(FileCall::SetLock), sleeper.count() + 2);
    EXPECT_EQ(sleeper.totalMs(), 4000);
    ASSERT_EQ(answers.questions().size(), 2u);
    EXPECT_EQ(answers.questions()[1], question(u"Hradverska greška."));
    EXPECT_EQ(holder.GetLockLevel(), 0);
}

TEST_F(MFileRetry, AWriteIsNeverRetried) {
    other.OpenPath(path, 4, kShared, 0);
    holder.Lock();
    // Yes would start another round if a question came, so zero pauses and no question show that
    // the write gave up at its first conflict.
    ScopedRetryAnswer yes(RetryAnswer::Yes);
    EXPECT_EQ(causeOf([&] { other.WriteRecord("lost", 1); }), 12);
    EXPECT_EQ(sleeper.count(), 0);
    EXPECT_TRUE(yes.questions().empty());
}

TEST_F(MFileRetry, TheQuestionCutsALongMessageTo254Characters) {
    holder.Close();
    // The file name has 244 characters and the text before the path 14, so the cut at 254 falls
    // inside the path and the cause is lost. The retry question is added after the cut and stays
    // whole.
    const std::u16string longPath = dir.file(std::string(240, 'd') + ".dat");
    holder.OpenPath(longPath, 4, MFile::kHeaderMode, 0);
    ScopedRetryAnswer no(RetryAnswer::No);
    EXPECT_EQ(causeOf([&] { other.OpenPath(longPath, 4, kShared, 0); }), 11);
    ASSERT_EQ(no.questions().size(), 1u);
    const std::u16string full = u"Greška:\nFajl: " + longPath + u"\nZadati režim deljivog pristupa fajlu nije moguć.";
    EXPECT_EQ(no.questions()[0], full.substr(0, 254) + kAsk);
}

}  // namespace
