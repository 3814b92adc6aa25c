#pragma once
// The throttled report of transfer errors: the same text is logged five
// times in a row, then once "Poslednja greška se ponavlja.", then not again
// until another text comes or a transfer of the same kind succeeds. The link
// keeps one per kind of transfer, so a kind that keeps failing stays quiet
// while another one succeeds.
#include <string>
#include <string_view>
#include <vector>

namespace repl {

class LinkErrorThrottle {
public:
    static constexpr int kShown = 5;
    static constexpr size_t kMaxText = 511;

    // The lines to log for one more error with this text (none, the text, or
    // the repeat line).
    std::vector<std::u16string> Add(std::u16string_view errorText);
    // A transfer of this kind ended without error.
    void Reset() { repeatCount_ = 0; }

    const std::u16string& LastError() const { return lastError_; }
    int RepeatCount() const { return repeatCount_; }

private:
    std::u16string lastError_;
    int repeatCount_ = 0;
};

}  // namespace repl
