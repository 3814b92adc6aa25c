#pragma once
// The record file's own error: a cause code (0..14 the platform's file-error
// causes, 15..17 record size and record numbers below 1) and the file's path.
// Texts, help context and the error report come from FileError.
#include "foundation/mlib/FileError.h"

namespace MLib {

class MFileException : public FileError {
public:
    using FileError::FileError;
};

}  // namespace MLib
