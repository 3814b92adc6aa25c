/*
 * Counts and totals each pause before any callback runs, so callbacks already see it included.
 */
#include "tests/support/ScopedSleeper.h"

namespace testing_support {

ScopedSleeper::ScopedSleeper(std::function<void(int)> onSleep) : onSleep_(std::move(onSleep)) {}

void ScopedSleeper::at(int k, std::function<void()> action) {
    actionAt_ = k;
    action_ = std::move(action);
}

void ScopedSleeper::sleep(int milliseconds) {
    ++count_;
    totalMs_ += milliseconds;
    if (onSleep_)
        onSleep_(milliseconds);
    // Comes after onSleep_; k = 1 matches the first pause.
    if (action_ && count_ == actionAt_)
        action_();
}

}  // namespace testing_support
