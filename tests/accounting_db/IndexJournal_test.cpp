// Index splits as a crash meets them: a power cut in the sync that writes a
// split out keeping any of its pages, in any order; and a writer killed
// inside a write of a split, with a register looking keys up beside it
// outside any lock. Every committed key is found, no look-up fails, and the
// index stays what its check passes.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "accounting_db/IndexError.h"
#include "platform/sys/file_io.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/SharedPowerCut.h"
#include "tests/support/TempDir.h"

using namespace index_test;
namespace fs = std::filesystem;

namespace {

// What is wrong with looking up records 1..committed outside any lock;
// "" when each is found by number and by code.
std::string MissedOutsideTheLock(const std::u16string& folder, int committed) {
    FixtureTable table(folder);
    std::string missed;
    try {
        for (int r = 1; r <= committed; ++r)
            if (table.numbers.Find(r) != r || table.codes.Find(MLib::MString<15>(CodeOf(r))) != r)
                missed += std::to_string(r) + " ";
    } catch (const std::exception& e) {
        return missed + "then the look-up failed: " + e.what();
    }
    return missed.empty() ? "" : "not found: " + missed;
}

// The folder's files as they are now, and back to them.
std::map<fs::path, std::string> Keep(const fs::path& folder) {
    std::map<fs::path, std::string> files;
    for (const auto& e : fs::directory_iterator(folder))
        files[e.path()] = testing_support::fileBytes(e.path());
    return files;
}
void PutBack(const fs::path& folder, const std::map<fs::path, std::string>& files) {
    for (const auto& e : fs::directory_iterator(folder))
        if (!files.count(e.path()))
            fs::remove(e.path());
    for (const auto& [path, bytes] : files)
        testing_support::writeFileBytes(path, bytes);
}

struct SplitCase { const char* what; int committed; };
const SplitCase kSplits[] = {
    {"a leaf split", 78},
    {"an inner root split", 1170},
#ifndef REGISTER_SANITIZED  // minutes of sweeping under the sanitizers
    {"an inner split below the root, in a large index", 2314},
#endif
};

// SIGKILL inside the at-th write to a record or index file (half of it
// written), journals written whole.
class KilledInsideAWrite : public sys::FileIoWrapper {
public:
    explicit KilledInsideAWrite(int at) : FileIoWrapper(sys::currentFileIo()), at_(at) {}
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        std::error_code ec;
        if (!fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string().ends_with(".jnl") && ++writes_ == at_) {
            FileIoWrapper::pwrite(fd, buffer, n / 2, offset, done);
            ::raise(SIGKILL);
        }
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }

private:
    int at_;
    int writes_ = 0;
};

}  // namespace

// A cut in any sync of an insert that splits, its write-out keeping any of
// its pages: a look-up outside the lock finds every committed key, and the
// next update leaves indexes the check passes.
TEST(IndexJournal, ASplitIsWholeOrAbsentWhicheverPagesOfItsWriteOutACutKept) {
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
    for (const SplitCase& c : kSplits) {
        testing_support::TempDir dir, modelDir;
        sys::SharedDisk disk((modelDir.path() / "model").string());
        const fs::path data = dir.path() / "data";
        fs::create_directories(data);
        const std::u16string folder = dir.folder() + u"data/";
        Build(folder, c.committed);
        const auto before = Keep(data);
        int subsets = 0;
        testing_support::SharedCutAtEveryCall(
            disk, {data.string()}, sys::CutCount::Changes, testing_support::PageCuts::Subsets,
            [&] { PutBack(data, before); }, [&] { FixtureTable(folder).Add(c.committed + 1, CodeOf(c.committed + 1)); },
            [&](const testing_support::SharedCut& cut, bool) {
                const std::string where = std::string(c.what) + ", " + cut.Text();
                subsets += cut.keeps;
                ASSERT_EQ(MissedOutsideTheLock(folder, c.committed), "") << where;
                FixtureTable table(folder);
                ASSERT_NO_THROW(table.Add(900000, CodeOf(900000))) << where;
                EXPECT_TRUE(table.CheckNumbers().Clean()) << where << table.CheckNumbers().Text();
                EXPECT_TRUE(table.CheckCodes().Clean()) << where << table.CheckCodes().Text();
                EXPECT_EQ(MissedOutsideTheLock(folder, c.committed), "") << where << ", after the next update";
            });
        EXPECT_GT(subsets, 0) << c.what;
    }
}

// A 40-key insert among 3,000 keys (keys equal to committed ones, filed
// after them), its writer killed by SIGKILL inside
// each of its writes in turn: the register beside it, looking keys up
// outside any lock, finds every committed key at once.
TEST(IndexJournal, ALookUpBesideAWriterKilledInsideAWriteFindsEveryCommittedKey) {
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
#ifdef REGISTER_SANITIZED
    constexpr int kCommitted = 1200, kInserted = 40;  // the same sweep over fewer pages
#else
    constexpr int kCommitted = 3000, kInserted = 40;
#endif
    testing_support::TempDir dir;
    const fs::path data = dir.path() / "data";
    fs::create_directories(data);
    const std::u16string folder = dir.folder() + u"data/";
    Build(folder, kCommitted);
    const auto before = Keep(data);
    int kills = 0;
    for (int at = 1;; ++at) {
        PutBack(data, before);
        const pid_t writer = ::fork();
        if (writer == 0) {
            KilledInsideAWrite killed(at);
            sys::ScopedFileIo scope(killed);
            try {
                FixtureTable table(folder);
                LockSet update;
                table.AddWriteLocks(update);
                for (int k = 1; k <= kInserted; ++k)
                    table.Add(k * 7919 % kCommitted + 1, CodeOf(k * 7919 % kCommitted + 1));
                update.UnlockAll();
            } catch (...) {
                std::_Exit(1);
            }
            std::_Exit(0);
        }
        int status = 0;
        ::waitpid(writer, &status, 0);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "write " << at;
        ++kills;
        EXPECT_EQ(MissedOutsideTheLock(folder, kCommitted), "") << "killed inside write " << at;
    }
    EXPECT_GT(kills, 10);
    std::printf("killed inside %d writes\n", kills);
}
