#pragma once
// Counts the reads that reach the file I/O for its scope, for the files
// of one name (the last path part) opened while it is in place.
#include <string>
#include <utility>

#include "tests/support/FileCallCounter.h"

namespace testing_support {

class FileReadCounter final : public FileCallCounter {
public:
    explicit FileReadCounter(std::string name)
        : FileCallCounter(sys::currentFileIo(), std::move(name)), scope_(*this) {}

private:
    sys::ScopedFileIo scope_;
};

}  // namespace testing_support
