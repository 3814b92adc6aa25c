#pragma once
// A damaged index file: a page that cannot be part of a valid tree, a page
// past the end (cause 14), or a prefix of another layout (cause 15). Its own
// type so that a caller can offer the table's reindex, which rebuilds the
// file from the record file alone.
#include <string>

#include "foundation/mlib/MFileException.h"

class CorruptIndexError : public MLib::MFileException {
public:
    CorruptIndexError(int cause, std::u16string path, int page, std::string detail)
        : MFileException(cause, std::move(path)), page_(page), detail_(std::move(detail)) {}

    // The page found damaged; 0 for the header or the file as a whole.
    int Page() const { return page_; }
    const std::string& Detail() const { return detail_; }

private:
    int page_;
    std::string detail_;
};
