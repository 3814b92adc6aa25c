/*
 * Checks the file interface against real files in a temporary folder, then the swapping of the
 * instance in current use. The parameterised tests run once on the posix object and once through
 * the forwarding wrapper, so a call the wrapper changed or dropped would fail in one run only.
 * Calls return 0 or an errno value, while descriptors, lengths and byte counts come back through
 * reference arguments.
 */
#include "platform/sys/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace {

// The real files, directly and through the forwarding base (param true),
// which must hand every call and every result on unchanged.
class PosixFileIoTest : public ::testing::TestWithParam<bool> {
protected:
    std::string path(const char* name) const { return (dir.path() / name).string(); }
    testing_support::TempDir dir;
    sys::FileIoWrapper wrapped{sys::posixFileIo()};
    // wrapped has to be declared first, as this reference may bind to it. GetParam() works here
    // because the framework sets the parameter before it constructs the fixture.
    sys::FileIo& io = GetParam() ? static_cast<sys::FileIo&>(wrapped) : sys::posixFileIo();
};
INSTANTIATE_TEST_SUITE_P(DirectAndWrapped, PosixFileIoTest, ::testing::Bool());

TEST_P(PosixFileIoTest, OpenModesCreateNeverTruncateAndRefuseWhatTheyMust) {
    { std::ofstream(path("a")) << "hello"; }
    int fd = -1;
    ASSERT_EQ(io.open(path("a"), sys::OpenMode::OpenOrCreate, fd), 0);
    int64_t len = -1;
    EXPECT_EQ(io.size(fd, len), 0);
    EXPECT_EQ(len, 5);  // not truncated
    // Without this flag a program started through exec would inherit the open file.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(io.close(fd), 0);

    EXPECT_EQ(io.open(path("missing"), sys::OpenMode::OpenExisting, fd), ENOENT);
    EXPECT_FALSE(std::filesystem::exists(path("missing")));
    EXPECT_EQ(io.open(path("a"), sys::OpenMode::CreateNew, fd), EEXIST);

    // The link's target does not exist, so an open that followed the link would succeed and create
    // it.
    std::filesystem::create_symlink(path("elsewhere"), path("link"));
    EXPECT_NE(io.open(path("link"), sys::OpenMode::CreateNew, fd), 0);
    EXPECT_FALSE(std::filesystem::exists(path("elsewhere")));

    ASSERT_EQ(io.open(path("new"), sys::OpenMode::CreateNew, fd), 0);
    // Only the owner's read bit is compared, because the others may depend on the umask in force.
    EXPECT_EQ(std::filesystem::status(path("new")).permissions() & std::filesystem::perms::owner_read,
              std::filesystem::perms::owner_read);
    io.close(fd);
}

TEST_P(PosixFileIoTest, APrivateOpenCreatesForTheOwnerOnlyAndLeavesAFoundFileAlone) {
    const mode_t saved = ::umask(0);  // whatever the umask lets through
    int fd = -1;
    ASSERT_EQ(io.open(path("private"), sys::OpenMode::OpenOrCreatePrivate, fd), 0);
    io.close(fd);
    // The contrast to the private open: under a umask of 0 this file gets 0666, so the other's
    // 0600 cannot be the umask's doing.
    ASSERT_EQ(io.open(path("shared"), sys::OpenMode::OpenOrCreate, fd), 0);
    io.close(fd);
    { std::ofstream(path("found")) << "hello"; }
    std::filesystem::permissions(path("found"), std::filesystem::perms(0640));
    ASSERT_EQ(io.open(path("found"), sys::OpenMode::OpenOrCreatePrivate, fd), 0);
    int64_t len = -1;
    EXPECT_EQ(io.size(fd, len), 0);
    EXPECT_EQ(len, 5);  // not truncated
    io.close(fd);
    ::umask(saved);
    using std::filesystem::perms;
    EXPECT_EQ(std::filesystem::status(path("private")).permissions(), perms(0600));
    EXPECT_EQ(std::filesystem::status(path("shared")).permissions(), perms(0666));
    EXPECT_EQ(std::filesystem::status(path("found")).permissions(), perms(0640));
}

TEST_P(PosixFileIoTest, ReadsStopAtTheEndWritesReachPastIt) {
    int fd = -1;
    ASSERT_EQ(io.open(path("f"), sys::OpenMode::OpenOrCreate, fd), 0);
    size_t done = 0;
    // Six bytes at offset 10 make the file 16 long, with a gap of ten in front. A read of 8 from
    // offset 12 therefore gets 16 - 12 = 4 bytes.
    EXPECT_EQ(io.pwrite(fd, "abcdef", 6, 10, done), 0);
    EXPECT_EQ(done, 6u);
    char buf[8] = "xxxxxxx";
    EXPECT_EQ(io.pread(fd, buf, 8, 12, done), 0);
    EXPECT_EQ(done, 4u);  // short: the end of the file
    EXPECT_EQ(std::string(buf, 4), "cdef");
    // Reading wholly past the end succeeds with 0 bytes, so a caller has to look at done as well
    // as at the result.
    EXPECT_EQ(io.pread(fd, buf, 8, 100, done), 0);
    EXPECT_EQ(done, 0u);

    EXPECT_EQ(io.truncate(fd, 3), 0);
    int64_t len = 0;
    io.size(fd, len);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(io.sync(fd), 0);
    EXPECT_EQ(io.close(fd), 0);
    // No open lies between the close and this read, so the number has not been given to another
    // file.
    EXPECT_EQ(io.pread(fd, buf, 1, 0, done), EBADF);
}

// A round reports each file's result where the file stands in the list,
// and the first failure; a closed descriptor fails in the middle of three.
TEST_P(PosixFileIoTest, ARoundSyncsEachFileAndReportsEachResult) {
    int fds[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(io.open(path(std::to_string(i).c_str()), sys::OpenMode::OpenOrCreate, fds[i]), 0);
        size_t done = 0;
        EXPECT_EQ(io.pwrite(fds[i], "data", 4, 0, done), 0);
    }
    // The stale entry shows that a round replaces the list it is given, even when there are no
    // files.
    std::vector<int> errors = {7};
    EXPECT_EQ(io.syncAll({}, errors), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(io.syncAll({fds[0]}, errors), 0);
    EXPECT_EQ(errors, std::vector<int>{0});
    EXPECT_EQ(io.syncAll({fds[0], fds[1], fds[2]}, errors), 0);
    EXPECT_EQ(errors, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(io.close(fds[1]), 0);
    // The failure in the middle does not end the round: the third file is still synced and reports
    // 0.
    EXPECT_EQ(io.syncAll({fds[0], fds[1], fds[2]}, errors), EBADF);
    EXPECT_EQ(errors, (std::vector<int>{0, EBADF, 0}));
    io.close(fds[0]);
    io.close(fds[2]);
}

TEST_P(PosixFileIoTest, NamesChangeAsAskedAndTheFolderSyncs) {
    { std::ofstream(path("a")) << "A"; }
    { std::ofstream(path("b")) << "B"; }
    // The refused rename leaves both files as they were. "a" then becomes "c" and replaces "b",
    // which is why "b" holds "A" at the end.
    EXPECT_EQ(io.rename(path("a"), path("b"), sys::RenameMode::NoReplace), EEXIST);
    EXPECT_EQ(io.rename(path("a"), path("c"), sys::RenameMode::NoReplace), 0);
    EXPECT_EQ(io.rename(path("c"), path("b"), sys::RenameMode::Replace), 0);
    EXPECT_EQ(io.link(path("b"), path("d")), 0);
    EXPECT_EQ(io.link(path("b"), path("d")), EEXIST);
    // A hard link is a second name for the same file, so the count rises to 2 and removing "d"
    // leaves "b" intact.
    EXPECT_EQ(std::filesystem::hard_link_count(path("b")), 2u);
    EXPECT_EQ(io.remove(path("d")), 0);
    EXPECT_EQ(io.remove(path("d")), ENOENT);
    EXPECT_EQ(io.syncFolder(dir.path().string()), 0);
    EXPECT_EQ(io.syncFolder(path("missing")), ENOENT);
    std::ifstream in(path("b"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "A");
    EXPECT_FALSE(std::filesystem::exists(path("a")));
}

// Records that it was asked to open.
class CountingIo : public sys::FileIoWrapper {
public:
    CountingIo() : FileIoWrapper(sys::posixFileIo()) {}
    int opens = 0;
    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        ++opens;
        // The qualified name calls the base version; a plain open here would call this override
        // again without end.
        return FileIoWrapper::open(path, mode, fd);
    }
};

TEST(ScopedFileIo, SwapsTheCurrentInstanceAndPutsItBack) {
    // Addresses are compared because the identity of the object matters, not its behaviour.
    EXPECT_EQ(&sys::currentFileIo(), &sys::posixFileIo());
    CountingIo outer, inner;
    {
        sys::ScopedFileIo a(outer);
        {
            sys::ScopedFileIo b(inner);
            int fd;
            // The folder does not exist, so the open fails and leaves no descriptor to close; only
            // the count matters.
            sys::currentFileIo().open("/nonexistent/x", sys::OpenMode::OpenExisting, fd);
        }
        // The end of the inner scope brings back the instance that was current before it, not the
        // default.
        EXPECT_EQ(&sys::currentFileIo(), &outer);
    }
    EXPECT_EQ(&sys::currentFileIo(), &sys::posixFileIo());
    EXPECT_EQ(inner.opens, 1);
    // Scopes replace and do not chain: inner forwards straight to the posix object, so outer is
    // never asked.
    EXPECT_EQ(outer.opens, 0);
}

}  // namespace
