/*
 * Stores each question before answering it, so the length of that list is also the position in the
 * script.
 */
#include "tests/support/ScopedRetryAnswer.h"

namespace testing_support {

ScopedRetryAnswer::ScopedRetryAnswer(RetryAnswer always) : ScopedRetryAnswer(std::vector<RetryAnswer>{always}) {
    repeat_ = true;
}

ScopedRetryAnswer::ScopedRetryAnswer(std::vector<RetryAnswer> script) : script_(std::move(script)) {}

bool ScopedRetryAnswer::answer(const std::u16string& text) {
    questions_.push_back(text);
    // With two scripted answers, the third question gives index 2, past the end.
    const size_t i = repeat_ ? 0 : questions_.size() - 1;
    return i < script_.size() && script_[i] == RetryAnswer::Yes;
}

}  // namespace testing_support
