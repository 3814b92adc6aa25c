#pragma once
// The progress window of a bulk copy: title, text and a bar over the items
// to copy, stepped as the window asks.
#include <string>

#include "foundation/mlib/Progress.h"

namespace repl {

class CopyProgress {
public:
    CopyProgress(const std::u16string& title, const std::u16string& text, int items)
        : scope_(nullptr, true) {
        scope_->SetTitle(title);
        scope_->SetText(text, false, false);
        next_ = scope_->SetRange(items);
    }
    // done items of the range are copied.
    void Done(int done) {
        if (done >= next_)
            next_ = scope_->Step();
    }

private:
    ProgressDlgScope scope_;
    double next_ = 0;
};

}  // namespace repl
