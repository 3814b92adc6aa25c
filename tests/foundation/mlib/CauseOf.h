#pragma once
// The cause code a file operation throws (FileError or MFileException), 0
// when it throws nothing.
#include <functional>

#include "foundation/mlib/FileError.h"

namespace testing_support {

inline int causeOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const MLib::FileError& e) {
        return e.Cause();
    }
    return 0;
}

}  // namespace testing_support
