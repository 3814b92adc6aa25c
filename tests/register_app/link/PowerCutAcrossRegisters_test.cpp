// Registers in processes of their own store signed receipts and upload them
// into the shared accounting folder while one power cut takes every
// process's unsynced writes at the same instant (sys::SharedPowerCutFileIo):
// the power goes at each change or sync of one register in turn, and where
// that is a write-out, once more for each of its pages torn. After each cut
// the registers start again, store what their files lost (as the processor
// gives back what it signed) and upload: every receipt is stored and posted
// once, each with its own lines, and every index is whole.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/shared_power_cut.h"
#include "tests/register_app/link/PostingWorld.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;
using sys::SharedPowerCutFileIo;

constexpr int kRegisters = 2;
constexpr int kBefore = 2;  // receipts stored and sent before the run
constexpr int kNew = 2;     // receipts each register stores and sends in the run

class PowerCutAcrossRegistersTest : public PostingWorldTest {
protected:
    PowerCutAcrossRegistersTest() {
        StartLinks(kRegisters);
        for (int r = 1; r <= kRegisters; ++r) {
            MakeReceipts(r, kBefore);
            EXPECT_TRUE(LinkOf(r).Upload());
        }
    }

    // A register's process: stores its next receipts, each followed by an
    // upload, then polls until all are up. The power goes at its change
    // powerOffAt when that is not 0; its lock waits really sleep.
    std::function<int()> Register(int r, int powerOffAt, int tornPage) {
        return [=, this] {
            testing_support::ScopedSleeper real(
                [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
            SharedPowerCutFileIo power(sys::currentFileIo(), disk.folder());
            if (powerOffAt)
                power.powerOffAt(powerOffAt, sys::CutCount::Changes, tornPage);
            sys::ScopedFileIo scope(power);
            for (int k = kBefore + 1; k <= kBefore + kNew; ++k) {
                MakeReceipts(r, k, k - 1);
                LinkOf(r).Upload();
            }
            for (int poll = 0; poll < 50; ++poll)
                if (LinkOf(r).Upload())
                    return 0;
            return 1;
        };
    }

    // The register started again after the cut: a receipt past the counter
    // goes (the processor gives back what it signed), the receipts its files
    // lost are stored again, and everything goes up.
    void Restart(int r, const std::string& at) {
        {
            CTrobHdrSet own(DataOf(r), r);
            for (int n = own.GetRecordCount(); n > own.GetReceiptCounter(); --n) {
                own.GoTo(n);
                own.Delete();
            }
        }
        const int counter = CTrobHdrSet(DataOf(r), r).GetReceiptCounter();
        for (int k = counter + 1; k <= kBefore + kNew; ++k)
            MakeReceipts(r, k, k - 1);
        bool up = false;
        for (int poll = 0; poll < 5 && !up; ++poll)
            up = LinkOf(r).Upload();
        EXPECT_TRUE(up) << "register " << r << ", " << at;
    }

    // Each receipt of register r holds the lines MakeReceipts gave it.
    void ExpectOwnLines(int r, const std::string& at) {
        CTrobHdrSet own(DataOf(r), r);
        for (int k = 1; k <= own.GetReceiptCounter(); ++k) {
            own.GoTo(k);
            const std::string what = "register " + std::to_string(r) + " receipt " + std::to_string(k) + ", " + at;
            EXPECT_EQ(ByValue(own.Header().issueTime), kIssued + r * 100'000 + k) << what;
            const auto& lines = own.Lines().Lines();
            const size_t want = k % 5 == 0 ? 0 : size_t(k % 3 + 1);
            ASSERT_EQ(lines.size(), want) << what;
            for (size_t j = 0; j < lines.size(); ++j)
                EXPECT_EQ(ByValue(lines[j].goods), articles[(k + j) % articles.size()]) << what << " line " << j;
        }
    }

    void Sweep(bool tornPages) {
    const FolderSnapshot before(year.dir.path());
    int runs = 0, cutRuns = 0, tornRuns = 0, lastChange = 0;
    for (int n = 1;; ++n) {
        std::vector<int> torn = {-1};
        bool finished = false;
        for (size_t i = 0; i < torn.size(); ++i) {
            const std::string at = "power cut at change " + std::to_string(n) + " of register 1" +
                                   (torn[i] >= 0 ? ", torn at page " + std::to_string(torn[i]) : "");
            SCOPED_TRACE(at);
            before.Restore();
            disk.arm({year.dir.path().string()});
            std::vector<pid_t> children;
            for (int r = 1; r <= kRegisters; ++r)
                children.push_back(Spawn(Register(r, r == 1 ? n : 0, torn[i])));
            for (int r = 1; r <= kRegisters; ++r) {
                const int code = Reap(children[r - 1]);
                EXPECT_TRUE(code == 0 || code == SharedPowerCutFileIo::kPowerGoneExit)
                    << "register " << r << " exit " << code;
            }
            ++runs;
            if (disk.powered()) {
                finished = true;
                break;
            }
            ++cutRuns;
            tornRuns += torn[i] >= 0;
            if (tornPages && torn[i] < 0)
                for (int page = 0; page < disk.pagesAtCut(); ++page)
                    torn.push_back(page);
            disk.cut();
            try {
                for (int r = 1; r <= kRegisters; ++r)
                    Restart(r, at);
                for (int r = 1; r <= kRegisters; ++r)
                    ExpectOwnLines(r, at);
                ExpectPostedOnce(kRegisters, at);
            } catch (const std::exception& e) {
                ADD_FAILURE() << at << ": " << e.what();
            }
            lastChange = n;
            if (HasFailure())
                return;
        }
        if (finished)
            break;
    }
    std::printf("shared power cut sweep: %d runs, %d cut (%d torn), register 1 made %d changes\n", runs, cutRuns,
                tornRuns, lastChange);
    EXPECT_GT(lastChange, 20);
    EXPECT_EQ(tornRuns > 0, tornPages);
    }


    testing_support::TempDir modelDir;
    sys::SharedDisk disk{(modelDir.path() / "model").string()};
};

TEST_F(PowerCutAcrossRegistersTest, EachCutOfTwoRegistersLeavesEveryReceiptStoredAndPostedOnce) { Sweep(false); }

TEST_F(PowerCutAcrossRegistersTest, EachTornCutOfTwoRegistersLeavesEveryReceiptStoredAndPostedOnce) {
    Sweep(true);
}

}  // namespace
