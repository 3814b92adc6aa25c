#pragma once
// Runs one body in several forked processes at once, as registers racing
// for the same files. A child opens its own files after the fork, so their
// locks are its own; it waits for a lock by yielding and never stops
// waiting, so only a real fault ends the race early.
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include "foundation/mlib/MFile.h"
#include "platform/sys/prompts.h"

namespace testing_support {

// body(child) for child 0..count-1, each in a process of its own, waited
// for. True when every child was started, ran its body without an exception
// and ended normally.
inline bool RunRacingChildren(int count, const std::function<void(int child)>& body) {
    std::vector<pid_t> children;
    for (int child = 0; child < count; ++child) {
        const pid_t pid = ::fork();
        if (pid < 0)
            break;
        if (pid == 0) {
            int status = 0;
            try {
                sys::setSleeper([](int) { std::this_thread::yield(); });
                MLib::MFile::SetRetryCount(1'000'000);
                body(child);
            } catch (...) {
                status = 1;
            }
            std::_Exit(status);
        }
        children.push_back(pid);
    }
    bool ok = static_cast<int>(children.size()) == count;
    for (pid_t pid : children) {
        int status = 0;
        const bool ended = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        ok = ok && ended;
    }
    return ok;
}

}  // namespace testing_support
