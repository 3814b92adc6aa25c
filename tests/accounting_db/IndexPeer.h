#pragma once
// Starting the index peer (peer/index_peer.cpp) as another register.
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace index_test {

// -1 when it cannot be started.
inline pid_t SpawnIndexPeer(std::vector<std::string> args) {
    args.insert(args.begin(), INDEX_PEER_PATH);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, INDEX_PEER_PATH, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

// The wait status of the ended peer, -1 when it cannot be had.
inline int WaitStatus(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid ? status : -1;
}

// Its exit code; -1 when it did not exit by itself.
inline int WaitExit(pid_t pid) {
    const int status = WaitStatus(pid);
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace index_test
