#pragma once
// The record files' retry count and retry question for a scope; the
// settings it found come back at its end.
#include "foundation/mlib/MFile.h"

namespace testing_support {

class ScopedRetrySettings {
public:
    ScopedRetrySettings(int count, bool ask)
        : count_(MLib::MFile::GetRetryCount()), ask_(MLib::MFile::GetAskOnRetry()) {
        MLib::MFile::SetRetryCount(count);
        MLib::MFile::SetAskOnRetry(ask);
    }
    ~ScopedRetrySettings() {
        MLib::MFile::SetRetryCount(count_);
        MLib::MFile::SetAskOnRetry(ask_);
    }
    ScopedRetrySettings(const ScopedRetrySettings&) = delete;
    ScopedRetrySettings& operator=(const ScopedRetrySettings&) = delete;

private:
    int count_;
    bool ask_;
};

}  // namespace testing_support
