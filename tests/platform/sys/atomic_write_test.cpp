/*
 * Checks that an atomic write leaves the whole old file or the whole new one, however it is
 * interrupted. The fixture holds a temporary folder and two payloads of equal length but different
 * letters, so a mixture shows in the byte comparison even when the size is right. The same write
 * is run plainly, over leftovers, with the power cut, with one call failing and in a child process
 * that dies; afterwards the file's bytes and the names in the folder are compared. The fault and
 * crash loops raise the call number until a run completes without being hit.
 */
#include "platform/sys/atomic_write.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/support/DyingFileIo.h"
#include "tests/support/PowerCut.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

// Hidden entries and dangling links are listed too, so comparing with a set of one name also
// proves that no temporary file stayed behind.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky. A
// failed stat gives 0, which cannot pass for the 0600 expected below.
unsigned ModeOf(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class AtomicWriteTest : public ::testing::Test {
protected:
    sys::AtomicWriteResult write(const std::string& bytes) {
        return sys::writeFileAtomically(file.string(), bytes.data(), bytes.size());
    }
    // Must stay above file, whose initialiser calls dir.path(): members are initialised in the
    // order they are declared.
    testing_support::TempDir dir;
    fs::path file = dir.path() / "TrobCfg.dat";
    const std::string oldBytes = std::string(2948, 'o');
    const std::string newBytes = std::string(2948, 'n');
};

TEST_F(AtomicWriteTest, NewFileIsPrivateWhateverTheUmaskOrTheOldMode) {
    for (mode_t oldMode : {0644, 0666, 0600}) {
        writeFileBytes(file, oldBytes);
        ::chmod(file.c_str(), oldMode);
        // A umask of 0 takes no bits away, so 0600 has to come from the write itself. The umask
        // belongs to the whole process and is put back before an assertion can leave the test.
        const mode_t mask = ::umask(0);
        const sys::AtomicWriteResult r = write(newBytes);
        ::umask(mask);
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(fileBytes(file), newBytes);
        EXPECT_EQ(ModeOf(file), 0600u) << std::oct << oldMode;
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TrobCfg.dat"});
    }
    fs::remove(file);
    ASSERT_TRUE(write(newBytes)) << "a missing file is created";
    EXPECT_EQ(fileBytes(file), newBytes);
}

TEST_F(AtomicWriteTest, LeftoversOfACrashAreRemovedFirst) {
    writeFileBytes(file, oldBytes);
    writeFileBytes(dir.path() / "TrobCfg.dat.tmp", "torn");
    // The link dangles on purpose: writing through it would create "elsewhere", which the last
    // check would see.
    fs::create_symlink(dir.path() / "elsewhere", dir.path() / "TrobCfg.dat.old");
    ASSERT_TRUE(write(newBytes));
    EXPECT_EQ(fileBytes(file), newBytes);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TrobCfg.dat"});
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere")) << "a planted link is not followed";
}

// After a power cut at any call the path names the old file or the new
// one, and the new one whenever the write said it was saved; the next write
// clears what the cut left.
TEST_F(AtomicWriteTest, APowerCutAtAnyCallLeavesTheOldOrTheNewFile) {
    bool saved = false;
    testing_support::PowerCutAtEveryCall(
        [&] {
            for (const auto& e : fs::directory_iterator(dir.path()))
                fs::remove(e.path());
            writeFileBytes(file, oldBytes);
        },
        [&] { saved = static_cast<bool>(write(newBytes)); },
        [&](int n, bool done) {
            SCOPED_TRACE("power gone at call " + std::to_string(n));
            const std::string now = fileBytes(file);
            EXPECT_TRUE(now == oldBytes || now == newBytes) << now.size() << " bytes";
            if (saved || done) {
                EXPECT_EQ(now, newBytes) << "reported saved";
            }
            ASSERT_TRUE(write(newBytes));
            EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TrobCfg.dat"});
        });
}

// Each call the write makes fails in turn: either the write reports the
// error and the old file is there byte for byte, or (only the removal of the
// old file's second name, after the new one is durable) it succeeded.
TEST_F(AtomicWriteTest, AFailingCallLeavesTheOldFileWhole) {
    for (int error : {ENOSPC, EIO}) {
        // The loop has no fixed bound. Were the write to make 8 calls, rounds 1 to 8 would each
        // fail one of them, and round 9 would find nth > calls and end after a clean success.
        for (int nth = 1;; ++nth) {
            writeFileBytes(file, oldBytes);
            int calls;
            sys::AtomicWriteResult r;
            {
                testing_support::ScopedFileFaults faults(sys::FileCall::Any, nth, error);
                r = write(newBytes);
                // Read inside the block, because the counter is reached through faults, which is
                // destroyed at the closing brace.
                calls = faults.io().calls(sys::FileCall::Any);
            }
            if (nth > calls) {
                ASSERT_TRUE(r) << "no fault reached";
                break;
            }
            SCOPED_TRACE("call " + std::to_string(nth) + ", errno " + std::to_string(error));
            if (r) {
                // The folder's names are not checked here, since a failed removal leaves the old
                // file's second name in place.
                EXPECT_EQ(fileBytes(file), newBytes);
            } else {
                EXPECT_EQ(r.error, error);
                EXPECT_EQ(fileBytes(file), oldBytes);
                EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TrobCfg.dat"});
            }
        }
    }
}

TEST_F(AtomicWriteTest, ACrashAtAnyCallLeavesTheOldOrTheNewFile) {
    for (int dieAt = 1;; ++dieAt) {
        writeFileBytes(file, oldBytes);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testing_support::DyingFileIo dying(sys::posixFileIo(), dieAt);
            sys::ScopedFileIo scope(dying);
            // _exit skips destructors and the remaining tests, so the child's copy of the fixture
            // is not torn down while the parent still uses the folder.
            _exit(write(newBytes) ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        const std::string now = fileBytes(file);
        EXPECT_TRUE(now == oldBytes || now == newBytes) << "crash at call " << dieAt << ": " << now.size() << " bytes";
        ASSERT_TRUE(write(newBytes)) << "the next write clears what the crash left";
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TrobCfg.dat"});
        // Exit code 0 means the write finished before call dieAt, so a larger number would add
        // nothing. A child that ended otherwise must carry the dying wrapper's own code.
        if (WEXITSTATUS(status) == 0)
            break;
        ASSERT_EQ(WEXITSTATUS(status), testing_support::DyingFileIo::kExitCode);
    }
}

}  // namespace
