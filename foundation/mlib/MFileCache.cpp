// The block cache of record files inside an update. Block b holds records
// (b - 1) * p + 1 ... b * p, p = floor(32768 / record size) (at least one).
// Touched blocks stay in memory: an index insert revisits the root and inner
// pages of every path, and a table update moves between its record file's
// blocks. Past kMaxCachedBlocks the least recently used clean block makes
// room; dirty blocks are held, however many, so that nothing of an update
// reaches the file before its last EndCache, and an update that fails
// (AbandonCache) leaves the file as it was. The header is held in memory
// too. Nothing of it is seen by another process before then, as the file
// is locked for the whole update.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/mlib/MFile.h"
#include "platform/sys/file_io.h"

namespace MLib {

void MFile::BeginCache() {
    RequireOpen();
    if (cacheLevel_ == 0) {
        GetRecordCount();
        perBlock_ = std::max(1, kBlockSize / recordSize_);
        DropCache();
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
    if (abandoned_) {
        // An inner part of this update failed and dropped out: what the rest
        // wrote would store half of it.
        abandoned_ = false;
        ForgetCache();
        Fail(kGeneric);
    }
    WriteBackCache();
    if (shared_ && lockLevel_ == 0)
        writeThrough_ = true;
    Flush();
}

// A failed write ends the cache all the same: the update has failed, and
// later reads go to the file.
void MFile::WriteBackCache() {
    try {
        for (auto& [number, block] : blocks_)
            if (block.dirty)
                WriteBackBlock(number, block);
        if (headerCopyDirty_) {
            position_ = kPrefixSize;
            WriteChecked(headerCopy_.data(), headerCopy_.size());
            dataWritten_ = true;
        }
    } catch (...) {
        DropCache();
        CapCountToFile();
        throw;
    }
    DropCache();
}

// After a failed write-back the count may name records that never reached
// the file; a stored count past the file's end would fail every later scan.
void MFile::CapCountToFile() noexcept {
    int64_t length = 0;
    if (sys::currentFileIo().size(fd_, length) != 0) {
        prefixDirty_ = false;  // the count is unknown: the stored one stands
        return;
    }
    const int64_t onFile = RecordsIn(length);
    if (count_ > onFile) {
        count_ = static_cast<int32_t>(onFile);
        if (headerMode_)
            prefixDirty_ = true;
    }
}

void MFile::AbandonCache() noexcept {
    if (cacheLevel_ == 0)
        return;
    if (--cacheLevel_ > 0) {
        abandoned_ = true;
        return;
    }
    abandoned_ = false;
    ForgetCache();
}

// Back to the file as it is: no dirty block, header or count survives.
void MFile::ForgetCache() noexcept {
    DropCache();
    prefixDirty_ = false;
    try {
        RereadCount();
    } catch (...) {
        CapCountToFile();
    }
    if (shared_ && lockLevel_ == 0)
        writeThrough_ = true;
}

void MFile::DropCache() noexcept {
    blocks_.clear();
    current_ = nullptr;
    currentNo_ = 0;
    useTick_ = 0;
    headerCopy_.clear();
    headerCopyDirty_ = false;
}

void MFile::WriteBackBlock(int number, CacheBlock& block) {
    position_ = RecordOffset(FirstOf(number));
    WriteChecked(block.bytes.data(), static_cast<size_t>(block.valid));
    block.dirty = false;
    dataWritten_ = true;
}

std::map<int, MFile::CacheBlock>::iterator MFile::EraseBlock(std::map<int, CacheBlock>::iterator it) {
    if (&it->second == current_) {
        current_ = nullptr;
        currentNo_ = 0;
    }
    return blocks_.erase(it);
}

// Drops the least recently used clean block and hands over its buffer;
// nothing when every block is dirty.
std::vector<char> MFile::EvictBlock() {
    auto victim = blocks_.end();
    for (auto it = blocks_.begin(); it != blocks_.end(); ++it)
        if (!it->second.dirty && (victim == blocks_.end() || it->second.lastUse < victim->second.lastUse))
            victim = it;
    if (victim == blocks_.end())
        return {};
    std::vector<char> bytes = std::move(victim->second.bytes);
    EraseBlock(victim);
    return bytes;
}

// The block of record n, read from the file on first use: the records from
// its first up to min(its last, record count); none when its first record
// lies beyond the count.
MFile::CacheBlock& MFile::LoadBlock(int n) {
    const int number = BlockOf(n);
    if (current_ == nullptr || currentNo_ != number) {
        auto it = blocks_.find(number);
        if (it == blocks_.end()) {
            CacheBlock block;
            if (static_cast<int>(blocks_.size()) >= kMaxCachedBlocks)
                block.bytes = EvictBlock();
            block.bytes.assign(static_cast<size_t>(perBlock_) * static_cast<size_t>(recordSize_), 0);
            const int first = FirstOf(number);
            if (first <= count_) {
                const int last = static_cast<int>(std::min<int64_t>(int64_t{number} * perBlock_, count_));
                position_ = RecordOffset(first);
                block.valid = static_cast<int>(
                    ReadChecked(block.bytes.data(), static_cast<size_t>(last - first + 1) * recordSize_));
            }
            it = blocks_.emplace(number, std::move(block)).first;
        }
        current_ = &it->second;
        currentNo_ = number;
    }
    current_->lastUse = ++useTick_;
    return *current_;
}

void MFile::ReadCached(void* buffer, int n) {
    const CacheBlock& block = LoadBlock(n);
    const int r = n % perBlock_ == 0 ? perBlock_ : n % perBlock_;
    if (block.valid < r * recordSize_)
        Fail(kEndOfFile);
    std::memcpy(buffer, block.bytes.data() + static_cast<size_t>(r - 1) * recordSize_,
                static_cast<size_t>(recordSize_));
}

void MFile::WriteCached(const void* buffer, int n) {
    CacheBlock& block = LoadBlock(n);
    const int r = n % perBlock_ == 0 ? perBlock_ : n % perBlock_;
    std::memcpy(block.bytes.data() + static_cast<size_t>(r - 1) * recordSize_, buffer,
                static_cast<size_t>(recordSize_));
    block.dirty = true;
    block.valid = std::max(block.valid, r * recordSize_);
}

// Records cut by Truncate must not come back when the blocks are written:
// blocks starting past the cut are dropped, the one holding it trimmed.
void MFile::TrimBlock(int count) {
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        const int first = FirstOf(it->first);
        CacheBlock& block = it->second;
        if (first > count) {
            it = EraseBlock(it);
            continue;
        }
        const int keep = static_cast<int>(std::min<int64_t>(block.valid, int64_t{count - first + 1} * recordSize_));
        std::fill(block.bytes.begin() + keep, block.bytes.end(), 0);
        block.valid = keep;
        ++it;
    }
}

void MFile::RenewCache() {
    if (cacheLevel_ == 0 || lockLevel_ > 0)
        return;
    RereadCount();
    RenewCleanCache();
}

// The first lock of a file whose cache is already open (it joined the
// update for reading first): blocks and header read before the lock may be
// stale, so the clean ones are read again on next use.
void MFile::RenewCleanCache() {
    for (auto it = blocks_.begin(); it != blocks_.end();)
        it = it->second.dirty ? std::next(it) : EraseBlock(it);
    if (!headerCopy_.empty() && !headerCopyDirty_) {
        position_ = kPrefixSize;
        ReadChecked(headerCopy_.data(), headerCopy_.size());
    }
}

}  // namespace MLib
