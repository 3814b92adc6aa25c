#pragma once
// Answers the Yes/No question (sys::askYesNo) from a script for the scope and
// records the questions asked. Past the end of the script the answer is No.
#include <string>
#include <vector>

#include "platform/sys/prompts.h"

namespace testing_support {

enum class RetryAnswer { Yes, No };

class ScopedRetryAnswer {
public:
    // The same answer to every question.
    explicit ScopedRetryAnswer(RetryAnswer always);
    // One answer per question, in order.
    explicit ScopedRetryAnswer(std::vector<RetryAnswer> script);
    ScopedRetryAnswer(const ScopedRetryAnswer&) = delete;
    ScopedRetryAnswer& operator=(const ScopedRetryAnswer&) = delete;

    const std::vector<std::u16string>& questions() const { return questions_; }

private:
    bool answer(const std::u16string& text);

    std::vector<RetryAnswer> script_;
    bool repeat_ = false;
    std::vector<std::u16string> questions_;
    sys::ScopedYesNoAsker scope_{
        [this](const std::u16string& text) { return answer(text); }};
};

}  // namespace testing_support
