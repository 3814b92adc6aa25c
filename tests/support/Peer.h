#pragma once
// A second process that opens, locks, reads and writes files the way record
// files do (tests/support/peer/file_peer.cpp), driven over a pipe. Started
// by absolute path with posix_spawn; ended with "exit" (or killed) at the end
// of the scope.
#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testing_support {

class Peer {
public:
    Peer();
    ~Peer();
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // One command line in, its answer line out ("ok", "conflict", "err N").
    std::string send(const std::string& command);

    std::string open(const std::u16string& path, bool shared);
    std::string lock(int64_t start, int64_t length);
    std::string unlock(int64_t start, int64_t length);
    // The bytes read (short at the end of the file).
    std::string read(int64_t offset, int64_t length);
    std::string write(int64_t offset, const std::string& bytes);

    // SIGKILL, as a register that crashed or lost power.
    void kill();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int to_ = -1;    // its stdin
    int from_ = -1;  // its stdout
};

}  // namespace testing_support
