// A sync round that runs out of memory while it starts its threads. The
// program's operator new is replaced so that this thread's allocations can
// be made to fail after a given number; the other threads' never do, and
// while nothing is armed it is plain malloc.
#include <errno.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "platform/sys/file_io.h"
#include "tests/support/TempDir.h"

namespace {

thread_local int allocationsLeft = -1;  // below 0: no limit

void* Allocate(std::size_t n) {
    if (allocationsLeft == 0)
        throw std::bad_alloc();
    if (allocationsLeft > 0)
        --allocationsLeft;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return Allocate(n); }
void* operator new[](std::size_t n) { return Allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return Allocate(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Whichever allocation of the round fails, the round either fails before
// it syncs anything or syncs every file and reports each result (the bad
// descriptor last shows the last file was reached); it never ends with a
// thread still running, which would end the process.
TEST(SyncRoundMemory, EveryFileIsSyncedOrNoneWhenThreadsCannotBeHad) {
    testing_support::TempDir dir;
    sys::FileIo& io = sys::posixFileIo();
    std::vector<int> fds;
    for (int i = 0; i < 3; ++i) {
        int fd = -1;
        ASSERT_EQ(io.open((dir.path() / std::to_string(i)).string(), sys::OpenMode::OpenOrCreate, fd), 0);
        fds.push_back(fd);
    }
    fds.push_back(-1);
    const std::vector<int> want = {0, 0, 0, EBADF};
    bool wholeRound = false;
    for (int limit = 0; !wholeRound; ++limit) {
        ASSERT_LT(limit, 64);
        std::vector<int> errors(fds.size(), 7);
        int rc = -1;
        bool outOfMemory = false;
        allocationsLeft = limit;
        try {
            rc = io.syncAll(fds, errors);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        wholeRound = allocationsLeft > 0;  // it needed fewer than it had
        allocationsLeft = -1;
        if (outOfMemory) {
            EXPECT_EQ(limit, 0) << "a failure after the first thread started";
            continue;
        }
        EXPECT_EQ(rc, EBADF) << limit;
        EXPECT_EQ(errors, want) << limit;
    }
    for (size_t i = 0; i + 1 < fds.size(); ++i)
        io.close(fds[i]);
}

}  // namespace
