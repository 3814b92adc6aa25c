// Eight registers of one premises uploading into its accounting receipts at
// once with real lock waits, also while two of them die before a random
// change of a file and are started again: every receipt of every register is posted once.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/file_io.h"
#include "tests/register_app/link/PostingWorld.h"
#include "tests/support/ScopedSleeper.h"

namespace {

using namespace link_test;

constexpr int kRegisters = 8;
// Under the sanitizers a receipt's posting is several times slower.
#ifdef REGISTER_SANITIZED
constexpr int kEach = 125;
#else
constexpr int kEach = 1000;
#endif

class EightRegistersTest : public PostingWorldTest {
protected:
    // A register's process: polls until its receipts are all up, dying
    // before its change dieAt when that is not 0. Its lock waits really
    // sleep (Run).
    std::function<int()> Register(int r, int dieAt) {
        return [this, r, dieAt] {
            std::optional<KilledAtChange> dying;
            std::optional<sys::ScopedFileIo> scope;
            if (dieAt) {
                dying.emplace(sys::currentFileIo(), dieAt);
                scope.emplace(*dying);
            }
            for (int poll = 0; poll < 50; ++poll)
                if (LinkOf(r).Upload())
                    return 0;
            return 1;
        };
    }

    // Registers 1..8 upload their receipts at once; each victim dies at its
    // change, and is started again once it has.
    void Run(const std::map<int, int>& victims) {
        std::string trace = "victims:";
        for (const auto& [r, n] : victims)
            trace += " register " + std::to_string(r) + " at change " + std::to_string(n);
        SCOPED_TRACE(trace);
        StartLinks(kRegisters);
        for (int r = 1; r <= kRegisters; ++r)
            MakeReceipts(r, kEach);
        // This process reads while the registers write: its waits are real too.
        testing_support::ScopedSleeper real([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });

        std::vector<pid_t> children;
        for (int r = 1; r <= kRegisters; ++r)
            children.push_back(Spawn(Register(r, victims.contains(r) ? victims.at(r) : 0)));
        for (int r = 1; r <= kRegisters; ++r) {
            const int code = Reap(children[r - 1]);
            if (!victims.contains(r)) {
                EXPECT_EQ(code, 0) << "register " << r;
                continue;
            }
            EXPECT_EQ(code, KilledAtChange::kExitCode) << "register " << r << " did not die";
            ExpectSentIsStored(r, "register " + std::to_string(r) + " died");
            EXPECT_EQ(InChild(Register(r, 0)), 0) << "register " << r << " started again";
        }
        ExpectPostedOnce(kRegisters, "eight registers");
    }
};

TEST_F(EightRegistersTest, EveryReceiptIsPostedOnceWhenEightUploadAtOnce) { Run({}); }

TEST_F(EightRegistersTest, EveryReceiptIsPostedOnceWhileTwoRegistersDieAndStartAgain) {
    std::random_device seed;
    std::mt19937 random(seed());
    // Past the first receipts, well before the last ones.
    std::uniform_int_distribution<int> change(20, 10 * kEach);
    Run({{3, change(random)}, {6, change(random)}});
}

}  // namespace
