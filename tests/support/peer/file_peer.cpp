// Another process for cross-process file tests. It reads one command per line
// on stdin and answers one line on stdout:
//   open shared|exclusive <path>   ok | conflict | err <errno>
//   lock <start> <length>          ok | conflict | err <errno>   (write lock)
//   unlock <start> <length>        ok | err <errno>
//   read <offset> <length>         ok <hex of the bytes read>
//   write <offset> <hex>           ok | err <errno>
//   sync | close | ping            ok
//   exit                           ok, then the process ends
// It takes the share sentinel and update locks exactly as record files do.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/sys/file_io.h"
#include "platform/sys/share_lock.h"
#include "tests/support/Hex.h"

using testing_support::fromHex;
using testing_support::toHex;

namespace {

sys::FileIo& io = sys::posixFileIo();
int fd = -1;

std::string status(int error) {
    if (error == 0)
        return "ok";
    return sys::isLockConflict(error) ? "conflict" : "err " + std::to_string(error);
}

std::string run(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "open") {
        std::string mode, path;
        in >> mode;
        std::getline(in >> std::ws, path);
        if (int e = io.open(path, sys::OpenMode::OpenOrCreate, fd))
            return status(e);
        const int e = sys::takeShareLock(io, fd, mode == "shared" ? sys::ShareMode::Shared : sys::ShareMode::Exclusive);
        if (e) {
            io.close(fd);
            fd = -1;
        }
        return status(e);
    }
    if (command == "lock" || command == "unlock") {
        long long start = 0, length = 0;
        in >> start >> length;
        return status(io.setLock(fd, command == "lock" ? sys::LockType::Write : sys::LockType::Unlock, start, length));
    }
    if (command == "read") {
        long long offset = 0, length = 0;
        in >> offset >> length;
        std::string bytes(static_cast<size_t>(length), '\0');
        size_t done = 0;
        if (int e = io.pread(fd, bytes.data(), bytes.size(), offset, done))
            return status(e);
        bytes.resize(done);
        return "ok " + toHex(bytes);
    }
    if (command == "write") {
        long long offset = 0;
        std::string hex;
        in >> offset >> hex;
        const std::string bytes = fromHex(hex);
        size_t done = 0;
        return status(io.pwrite(fd, bytes.data(), bytes.size(), offset, done));
    }
    if (command == "sync")
        return status(io.sync(fd));
    if (command == "close") {
        io.close(fd);
        fd = -1;
        return "ok";
    }
    if (command == "ping" || command == "exit")
        return "ok";
    return "err unknown command";
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        std::cout << run(line) << std::endl;
        if (line == "exit")
            break;
    }
    return 0;
}
