/*
 * Flattens and shortens each error text, then counts its repeats in a row to decide what gets
 * logged.
 */
#include "register_app/link/LinkErrorThrottle.h"

namespace repl {

std::vector<std::u16string> LinkErrorThrottle::Add(std::u16string_view errorText) {
    std::u16string t(errorText.substr(0, kMaxText));
    for (char16_t& c : t)
        if (c == u'\n')
            c = u' ';
    std::vector<std::u16string> lines;
    // After Reset the count is 0, so even the same text starts again at 1.
    if (t != lastError_ || repeatCount_ == 0) {
        repeatCount_ = 1;
    } else {
        ++repeatCount_;
        if (repeatCount_ == kShown + 1)
            lines.push_back(u"Poslednja greška se ponavlja.");
    }
    if (repeatCount_ <= kShown)
        lines.push_back(t);
    lastError_ = std::move(t);
    return lines;
}

}  // namespace repl
