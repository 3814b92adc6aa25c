#pragma once
// Replaces sys::sleepMs for the scope: nothing really sleeps, every pause is
// counted and handed to an optional callback; a test can also act at the
// k-th pause (release a lock held by a peer, say).
#include <functional>

#include "platform/sys/prompts.h"

namespace testing_support {

class ScopedSleeper {
public:
    explicit ScopedSleeper(std::function<void(int milliseconds)> onSleep = {});
    ScopedSleeper(const ScopedSleeper&) = delete;
    ScopedSleeper& operator=(const ScopedSleeper&) = delete;

    // Runs action at the k-th pause (counting from 1).
    void at(int k, std::function<void()> action);
    int count() const { return count_; }
    long long totalMs() const { return totalMs_; }

private:
    void sleep(int milliseconds);

    std::function<void(int)> onSleep_;
    int actionAt_ = 0;
    std::function<void()> action_;
    int count_ = 0;
    long long totalMs_ = 0;
    sys::ScopedHook<sys::Sleeper, &sys::setSleeper> scope_{[this](int ms) { sleep(ms); }};
};

}  // namespace testing_support
