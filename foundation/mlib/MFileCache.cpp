// The block cache of record files inside an update: one block of
// floor(32768 / record size) records (at least one), written back only when
// another block is needed or at the last EndCache; the header is held in
// memory meanwhile.
#include <algorithm>
#include <cstring>

#include "foundation/mlib/MFile.h"

namespace MLib {

void MFile::BeginCache() {
    RequireOpen();
    if (cacheLevel_ == 0) {
        GetRecordCount();
        perBlock_ = std::max(1, kBlockSize / recordSize_);
        block_.assign(static_cast<size_t>(perBlock_) * static_cast<size_t>(recordSize_), 0);
        blockNo_ = blockValid_ = 0;
        blockDirty_ = false;
        headerCopy_.assign(static_cast<size_t>(HeaderBytes()), 0);
        headerCopyDirty_ = false;
        if (!headerCopy_.empty()) {
            position_ = kPrefixSize;
            ReadChecked(headerCopy_.data(), headerCopy_.size());
        }
        writeThrough_ = false;
    }
    ++cacheLevel_;
}

void MFile::EndCache() {
    if (cacheLevel_ == 0)
        return;
    if (--cacheLevel_ > 0)
        return;
    WriteBackCache();
    if (shared_ && lockLevel_ == 0)
        writeThrough_ = true;
    Flush();
}

void MFile::WriteBackCache() {
    LoadBlock(0);
    block_.clear();
    blockNo_ = blockValid_ = 0;
    if (headerCopyDirty_) {
        position_ = kPrefixSize;
        WriteChecked(headerCopy_.data(), headerCopy_.size());
        dataWritten_ = true;
    }
    headerCopy_.clear();
    headerCopyDirty_ = false;
}

void MFile::LoadBlock(int n) {
    if (n != 0 && blockNo_ == BlockOf(n))
        return;
    if (blockDirty_) {
        position_ = RecordOffset(FirstOf(blockNo_));
        WriteChecked(block_.data(), static_cast<size_t>(blockValid_));
        blockDirty_ = false;
        dataWritten_ = true;
    }
    if (n == 0)
        return;
    blockNo_ = BlockOf(n);
    blockValid_ = 0;
    std::fill(block_.begin(), block_.end(), 0);
    const int first = FirstOf(blockNo_);
    if (first > count_)
        return;
    const int last = static_cast<int>(std::min<int64_t>(int64_t{blockNo_} * perBlock_, count_));
    position_ = RecordOffset(first);
    blockValid_ = static_cast<int>(ReadChecked(block_.data(), static_cast<size_t>(last - first + 1) * recordSize_));
}

void MFile::ReadCached(void* buffer, int n) {
    LoadBlock(n);
    const int r = n % perBlock_ == 0 ? perBlock_ : n % perBlock_;
    if (blockValid_ < r * recordSize_)
        Fail(kEndOfFile);
    std::memcpy(buffer, block_.data() + static_cast<size_t>(r - 1) * recordSize_, static_cast<size_t>(recordSize_));
}

void MFile::WriteCached(const void* buffer, int n) {
    LoadBlock(n);
    const int r = n % perBlock_ == 0 ? perBlock_ : n % perBlock_;
    std::memcpy(block_.data() + static_cast<size_t>(r - 1) * recordSize_, buffer, static_cast<size_t>(recordSize_));
    blockDirty_ = true;
    blockValid_ = std::max(blockValid_, r * recordSize_);
}

// Records cut by Truncate must not come back when the block is written.
void MFile::TrimBlock(int count) {
    if (blockNo_ == 0)
        return;
    const int first = FirstOf(blockNo_);
    if (first > count) {
        blockNo_ = blockValid_ = 0;
        blockDirty_ = false;
        std::fill(block_.begin(), block_.end(), 0);
        return;
    }
    const int keep = static_cast<int>(std::min<int64_t>(blockValid_, int64_t{count - first + 1} * recordSize_));
    std::fill(block_.begin() + keep, block_.end(), 0);
    blockValid_ = keep;
}

}  // namespace MLib
