/*
 * Checks a power cut model that several processes share through a folder on disk. Each process, or
 * each scope in the test process, works on the share through its own SharedPowerCutFileIo, while
 * SharedDisk arms the model, turns the power off and puts the share back to its durable state. The
 * order matters: write the starting files, arm, run the operations, lose the power, cut, and then
 * read the share directly. The tests cover unsynced bytes, names without a folder sync, a folder
 * that disappears, and a page written only in part.
 */
#include "platform/sys/shared_power_cut.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using sys::CutCount;
using sys::PowerGone;
using sys::SharedDisk;
using sys::SharedPowerCutFileIo;

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Goes straight to the share, so the model learns of these bytes only when it is armed next.
void Put(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Calls of one seam by path, each expected to succeed.
class Files {
public:
    explicit Files(SharedPowerCutFileIo& io) : io_(io) {}
    int open(const fs::path& p, sys::OpenMode mode = sys::OpenMode::OpenOrCreate) {
        int fd = -1;
        EXPECT_EQ(io_.open(p.string(), mode, fd), 0) << p;
        return fd;
    }
    void write(int fd, const std::string& bytes, int64_t at = 0) {
        size_t done = 0;
        EXPECT_EQ(io_.pwrite(fd, bytes.data(), bytes.size(), at, done), 0);
    }
    void sync(int fd) { EXPECT_EQ(io_.sync(fd), 0); }
    void close(int fd) { EXPECT_EQ(io_.close(fd), 0); }
    // The file written whole, synced or not.
    void put(const fs::path& p, const std::string& bytes, bool synced) {
        const int fd = open(p);
        write(fd, bytes);
        if (synced)
            sync(fd);
        close(fd);
    }

private:
    SharedPowerCutFileIo& io_;
};

class SharedPowerCut : public ::testing::Test {
protected:
    SharedPowerCut() {
        fs::create_directories(root);
        Put(root / "a", "durable a");
        Put(root / "b", "durable b");
        // Arming takes the share as it is now for durable, so the files have to be there first.
        disk.arm({root.string()});
    }

    // A forked process running body on its own seam; its exit code.
    pid_t Spawn(const std::function<void(SharedPowerCutFileIo&)>& body, int powerOffAt = 0) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Made after the fork, so the child has a seam of its own; the model's folder is what
            // it shares with the others.
            SharedPowerCutFileIo io(sys::posixFileIo(), disk.folder());
            if (powerOffAt)
                io.powerOffAt(powerOffAt);
            body(io);
            // Leaves without running destructors or exit handlers; otherwise the child could
            // delete the temporary folder its parent still uses.
            _exit(0);
        }
        return pid;
    }
    static int Reap(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by a signal gives -1, which cannot be mistaken for an exit code.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testing_support::TempDir dir;
    // The three members build on each other in this order. The model lies beside the share, not in
    // it, so its own files never show up among the share's.
    fs::path root = dir.path() / "share";
    SharedDisk disk{(dir.path() / "model").string()};
};

TEST_F(SharedPowerCut, OneCutTakesEveryProcesssUnsyncedWritesAtOneInstant) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // Writes "a" over and over, syncing only even numbers, until the power goes.
    const pid_t writer = Spawn([&](SharedPowerCutFileIo& io) {
        Files f(io);
        const int fd = f.open(root / "a");
        for (int i = 0;; ++i) {
            // Seven digits each time, so a write at offset 0 covers the one before it. The first
            // turns "durable a" into "1000000 a", and std::stoi later stops at the space.
            f.write(fd, std::to_string(1000000 + i));
            if (i % 2 == 0)
                f.sync(fd);
            // Comes after the sync of the same round, so once the test has read this byte, 1000100
            // is already durable.
            if (i == 100)
                ::write(ready[1], "x", 1);
        }
    });
    char c;
    // Holds the victim back until the writer is well under way; otherwise the power could go
    // before the writer had synced anything.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // The other register: "b" synced, then rewritten, and the power goes at
    // its fourth change, before it syncs again.
    const pid_t victim = Spawn(
        [&](SharedPowerCutFileIo& io) {
            Files f(io);
            const int fd = f.open(root / "b");
            f.write(fd, "synced b!");
            f.sync(fd);
            f.write(fd, "lost b!!!");
            // The changes are counted as write, sync, write, sync, so the power goes at this call
            // and "lost b!!!" never becomes durable.
            f.sync(fd);
        },
        4);
    EXPECT_EQ(Reap(victim), SharedPowerCutFileIo::kPowerGoneExit);
    // The writer's loop has no end of its own, so it can be reaped only because the loss caused by
    // the other process stops it too.
    EXPECT_EQ(Reap(writer), SharedPowerCutFileIo::kPowerGoneExit) << "the writer stopped with the power";
    EXPECT_FALSE(disk.powered());
    EXPECT_EQ(Read(root / "b"), "lost b!!!") << "before the cut the page cache still has it";

    disk.cut();
    EXPECT_EQ(Read(root / "b"), "synced b!");
    const int a = std::stoi(Read(root / "a"));
    // At least the value synced before the signal must be there, and it must be even, since only
    // even rounds were synced. An odd number would be a write that came after the last sync.
    EXPECT_GE(a, 1000100);
    EXPECT_EQ(a % 2, 0) << "an unsynced write of the writer survived: " << a;
    EXPECT_TRUE(disk.powered()) << "the cut arms the model again";
}

// One process writes "a", a second only syncs it, and a third writes "b" without a sync.
// Durability belongs to the file and not to the writer, so "a" keeps the new bytes and "b" goes
// back.
TEST_F(SharedPowerCut, ASyncByOneProcessMakesAnothersWritesToTheFileDurable) {
    EXPECT_EQ(Reap(Spawn([&](SharedPowerCutFileIo& io) { Files(io).put(root / "a", "another a", false); })), 0);
    EXPECT_EQ(Reap(Spawn([&](SharedPowerCutFileIo& io) {
                  Files f(io);
                  const int fd = f.open(root / "a");
                  f.sync(fd);
                  f.close(fd);
              })),
              0);
    EXPECT_EQ(Reap(Spawn([&](SharedPowerCutFileIo& io) { Files(io).put(root / "b", "unsynced", false); })), 0);
    disk.powerOff();
    disk.cut();
    EXPECT_EQ(Read(root / "a"), "another a");
    EXPECT_EQ(Read(root / "b"), "durable b");
}

TEST_F(SharedPowerCut, NamesAreWhatTheLastFolderSyncSaw) {
    struct Case {
        const char* what;
        std::function<void(SharedPowerCutFileIo&, Files&)> run;
        std::map<std::string, std::string> after;
    } cases[] = {
        {"a new file without a folder sync goes",
         [&](SharedPowerCutFileIo&, Files& f) { f.put(root / "new", "n", true); },
         {{"a", "durable a"}, {"b", "durable b"}}},
        {"a new file with a folder sync stays with what was synced into it",
         [&](SharedPowerCutFileIo& io, Files& f) {
             f.put(root / "new", "n", true);
             EXPECT_EQ(io.syncFolder(root.string()), 0);
         },
         {{"a", "durable a"}, {"b", "durable b"}, {"new", "n"}}},
        {"a removal without a folder sync is undone",
         [&](SharedPowerCutFileIo& io, Files&) { EXPECT_EQ(io.remove((root / "a").string()), 0); },
         {{"a", "durable a"}, {"b", "durable b"}}},
        {"a synced replacement renamed in and folder-synced holds",
         [&](SharedPowerCutFileIo& io, Files& f) {
             f.put(root / "a.tmp", "new a", true);
             EXPECT_EQ(io.rename((root / "a.tmp").string(), (root / "a").string(), sys::RenameMode::Replace), 0);
             EXPECT_EQ(io.syncFolder(root.string()), 0);
         },
         {{"a", "new a"}, {"b", "durable b"}}},
        {"a replacement renamed in without a folder sync is undone",
         [&](SharedPowerCutFileIo& io, Files& f) {
             f.put(root / "a.tmp", "new a", true);
             EXPECT_EQ(io.rename((root / "a.tmp").string(), (root / "a").string(), sys::RenameMode::Replace), 0);
         },
         {{"a", "durable a"}, {"b", "durable b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // PowerGone::Fail makes calls return an error once the power is gone. The seam runs in
            // the test's own process here, which the exit used for forked children would end.
            SharedPowerCutFileIo io(sys::posixFileIo(), disk.folder(), PowerGone::Fail);
            Files f(io);
            c.run(io, f);
        }
        disk.powerOff();
        disk.cut();
        std::map<std::string, std::string> now;
        for (const auto& e : fs::directory_iterator(root))
            now[e.path().filename().string()] = Read(e.path());
        EXPECT_EQ(now, c.after);
        // Puts the starting files back for the next case, with their first contents. A "new" left
        // by a case is removed below, where a missing one is no error, and arming then makes this
        // state the durable one.
        for (const auto& [name, bytes] : c.after)
            Put(root / name, name == "a" ? "durable a" : name == "b" ? "durable b" : bytes);
        fs::remove(root / "new");
        disk.arm({root.string()});
    }
}

// The share goes away (its folder is moved aside) right after a folder sync
// reached the disk, before the model could list the folder: that says
// nothing of the names the disk holds, and a later cut must keep them.
TEST_F(SharedPowerCut, AFolderGoneBeforeItsSyncIsListedKeepsItsNames) {
    fs::create_directories(root / "sub");
    Put(root / "sub" / "c", "durable c");
    // The fixture armed the model before "sub" existed, so it is armed again to take in the folder
    // and its file.
    disk.arm({root.string()});
    // Sits under the seam in place of the real file functions, so the folder vanishes between the
    // sync and the seam's listing of it.
    struct ShareGoesAfterTheSync : sys::FileIoWrapper {
        using FileIoWrapper::FileIoWrapper;
        fs::path folder;
        int syncFolder(const std::string& path) override {
            // The real sync has to come first: it needs the folder, and its result is passed on as
            // if nothing had happened.
            const int e = FileIoWrapper::syncFolder(path);
            fs::rename(folder, folder.string() + ".away");
            return e;
        }
    } share(sys::posixFileIo());
    share.folder = root / "sub";
    {
        SharedPowerCutFileIo io(share, disk.folder(), PowerGone::Fail);
        EXPECT_NE(io.syncFolder(share.folder.string()), 0) << "a folder the seam cannot list is not known synced";
    }
    // The folder must be back under its own name before the cut. If the model had taken the failed
    // listing for an empty folder, the cut would now remove "c".
    fs::rename(share.folder.string() + ".away", share.folder);
    disk.powerOff();
    disk.cut();
    EXPECT_EQ(Read(root / "sub" / "c"), "durable c");
}

TEST_F(SharedPowerCut, ATornPageKeepsTheWriteOutUpToAPrefixOfThatPage) {
    const int kPage = SharedDisk::kPageSize;
    Put(root / "a", std::string(3 * kPage, 'o'));
    disk.arm({root.string()});
    // Pages 0, 1 and 2 change; bytes 100 .. 2 * kPage + 99 become 'n'.
    auto run = [&](int torn) {
        SharedPowerCutFileIo io(sys::posixFileIo(), disk.folder(), PowerGone::Fail);
        // The second change is the sync, so the power goes while three changed pages are being
        // written out. The last argument picks the page that is torn; -1 means that none of the
        // write-out arrives.
        io.powerOffAt(2, CutCount::Changes, torn);  // the write, then the sync
        Files f(io);
        const int fd = f.open(root / "a");
        f.write(fd, std::string(2 * kPage, 'n'), 100);
        // The seam reports the loss as an error and does not end the process; cutHere then
        // confirms that this seam caused it.
        EXPECT_EQ(io.sync(fd), EIO);
        EXPECT_TRUE(io.cutHere());
        io.close(fd);
    };
    struct Case {
        int torn;
        // A torn page keeps the first half of its changed bytes. The change covers page 0 from
        // byte 100, all of page 1 and the first 100 bytes of page 2, hence the 50 in the last
        // case. With pages of 4096 bytes, the first tear would end at 100 + 3996 / 2 = 2098.
        size_t newUpTo;  // bytes [100, newUpTo) are new, the rest old
    } cases[] = {
        {-1, 100},                                // nothing of the write-out
        {0, 100 + (kPage - 100) / 2},             // page 0 torn in the middle of its change
        {1, size_t(kPage + kPage / 2)},           // page 0 whole, page 1 torn
        {2, size_t(2 * kPage + 50)},              // pages 0 and 1 whole, page 2 torn
    };
    for (const auto& c : cases) {
        run(c.torn);
        // The number of pages waiting does not depend on which one is torn, so the cases 0, 1 and
        // 2 cover each possible page.
        EXPECT_EQ(disk.pagesAtCut(), 3) << c.torn;
        disk.cut();
        std::string want(3 * kPage, 'o');
        // For -1 the range is empty and the old contents are expected unchanged.
        std::fill(want.begin() + 100, want.begin() + static_cast<std::ptrdiff_t>(c.newUpTo), 'n');
        // Compared as a plain bool, so a mismatch does not print three whole pages.
        EXPECT_TRUE(Read(root / "a") == want) << "torn at page " << c.torn;
        Put(root / "a", std::string(3 * kPage, 'o'));
        // Makes the restored old bytes durable, so the next case does not start from this one's
        // torn page.
        disk.arm({root.string()});
    }
}

}  // namespace
