// The block cache of record files inside an update. Block b holds records
// (b - 1) * p + 1 ... b * p, p = floor(32768 / record size) (at least one).
//
// A block holds only the records read or written: a record is read when
// first needed, and with it the rest of the block when the reads go in
// order (a scan); a list of records (ReadRecords) reads each block it
// touches twice or more at once. Touched blocks stay in memory: an index insert revisits
// the root and inner pages of every path. Past kMaxCachedBlocks the least
// recently used clean block makes room; dirty ones are held, however many,
// so that nothing of an update reaches the file before its last EndCache
// and an update that fails (AbandonCache) leaves the file as it was.
//
// Write-back, so that a process killed at any write leaves nothing that
// names what is not there:
//   1. the records past the stored count (appended records, new index
//      pages), in record order: no reader looks past the count yet;
//   2. the journal of what steps 3 and 4 rewrite in place (MFileJournal.h)
//      and, when the count rises, what step 1 wrote: synced in one round;
//      then the prefix with the new count;
//   3. the changed records, in the order of their last write in the update
//      (an index writes a split's pages bottom-up, the new root last);
//   4. the header block (an index's root).
// The journal is emptied once the file is synced. Only the dirty runs of
// records are written. A lock set writes step 1 of
// all its files before the rest of any (LockSet::UnlockAll), so a full
// disk fails the update before anything is visible, and step 1 is undone.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileJournal.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"

namespace MLib {
namespace {

constexpr uint64_t kAbsent = 0;
constexpr uint64_t kClean = 1;  // above: dirty, the value orders the writes

// Block buffers go back here when a block is dropped, so a load does not
// allocate (and zero) 32 KB. Files are used on one thread.
std::vector<std::vector<char>>& SpareBuffers() {
    static std::vector<std::vector<char>> spare;
    return spare;
}
constexpr size_t kMaxSpareBuffers = 64;

// Marks the write-back's own writes: past the count, or guarded by its
// journal, they need no settling of an earlier one.
class WritingBack {
public:
    explicit WritingBack(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~WritingBack() { flag_ = was_; }
    WritingBack(const WritingBack&) = delete;
    WritingBack& operator=(const WritingBack&) = delete;

private:
    bool& flag_;
    bool was_;
};

}  // namespace

void MFile::BeginCache() {
    RequireOpen();
    if (cacheLevel_ == 0) {
        if (shared_ && lockLevel_ == 0 && !temporary_)
            TakeReadLock();
        try {
            GetRecordCount();
            perBlock_ = std::max(1, kBlockSize / recordSize_);
            DropCache();
            storedCount_ = count_;
            headerCopy_.assign(static_cast<size_t>(HeaderBytes()), 0);
            headerCopyDirty_ = false;
            if (!headerCopy_.empty()) {
                position_ = kPrefixSize;
                ReadChecked(headerCopy_.data(), headerCopy_.size());
            }
        } catch (...) {
            ReleaseReadLock();
            throw;
        }
        writeThrough_ = false;
    }
    ++cacheLevel_;
}

void MFile::EndCache() {
    const bool outermost = cacheLevel_ == 1;
    EndCacheUnsynced();
    if (outermost)
        Flush();
}

void MFile::EndCacheUnsynced() {
    if (cacheLevel_ == 0)
        return;
    if (--cacheLevel_ > 0)
        return;
    if (abandoned_) {
        // An inner part of this update failed and dropped out: what the rest
        // wrote would store half of it.
        abandoned_ = false;
        UndoUpdate();
        ReleaseReadLock();
        Fail(kGeneric);
    }
    try {
        WriteBackCache();
    } catch (...) {
        ReleaseReadLock();
        throw;
    }
    ReleaseReadLock();
    if (shared_ && lockLevel_ == 0)
        writeThrough_ = true;
}

void MFile::AbandonCache() noexcept {
    if (cacheLevel_ == 0)
        return;
    if (--cacheLevel_ > 0) {
        abandoned_ = true;
        return;
    }
    abandoned_ = false;
    UndoUpdate();
    ReleaseReadLock();
}

// The update taken back whole. Its journal goes first, made durable: while
// it stands, a witness another file of the update holds new completes the
// update here too after a crash, so the appended records the journal's
// count names are cut away only once it is gone, and stay where it could
// not be emptied.
void MFile::UndoUpdate() noexcept {
    const bool journalGone = journal_ == JournalState::None || ClearJournalDurably();
    if (journalGone)
        UndoGrowth();
    ForgetCache();
}

void MFile::LeaveToRecovery() noexcept {
    if (!journalOfSet_) {
        AbandonCache();
        return;
    }
    if (cacheLevel_ > 0) {
        cacheLevel_ = 0;
        abandoned_ = false;
        ForgetUpdate();
        ReleaseReadLock();
    } else {
        ForgetUpdate();
    }
}

void MFile::ForgetUpdate() noexcept {
    journal_ = JournalState::None;
    journalKept_ = journalOfSet_ = false;
    growthWritten_ = false;
    ForgetCache();
}

// Back to the file as it is: no dirty block, header or count survives.
void MFile::ForgetCache() noexcept {
    DropCache();
    prefixDirty_ = false;
    cutAfterWriteBack_ = false;
    try {
        RereadCount();
    } catch (...) {
        CapCountToFile();
    }
    if (shared_ && lockLevel_ == 0)
        writeThrough_ = true;
}

// A failed write ends the cache all the same: the update has failed, and
// later reads go to the file. A failure among the appended records or at
// the count cuts them away again; once the count or a change in place is
// written, the journal decides, forward or back. Without a journal, what
// is written stays.
void MFile::WriteBackCache() {
    try {
        WriteGrowth();
        SyncBeforeCounts({this});
    } catch (...) {
        if (journalOfSet_)
            ForgetUpdate();
        else
            UndoUpdate();
        throw;
    }
    try {
        WriteChanges();
    } catch (...) {
        if (journalOfSet_) {
            // The set's other files may have gone forward: it is settled
            // with them, by its journal (LeaveToRecovery).
            ForgetUpdate();
        } else if (prefixDirty_) {
            // The new count never reached the file, so nothing of the update
            // shows yet: it goes whole. Left dirty, a later flush would write
            // the count and show the appended records without the rest.
            prefixDirty_ = false;
            UndoUpdate();
        } else if (journal_ == JournalState::Applied) {
            // Part of the update may stand, the count with it: its journal,
            // marked still, settles the file now, under the lock we hold, so
            // that nothing read or written under it builds on the half; where
            // the disk refuses that too, at the next lock or read, as after a
            // cut here. Emptied by the next sync, it would keep the half.
            ForgetUpdate();
            try {
                RecoverJournal();
                RereadCount();
            } catch (...) {
                CapCountToFile();
            }
        } else {
            DropCache();
            CapCountToFile();
        }
        throw;
    }
    growthWritten_ = false;
    DropCache();
}

bool MFile::EndsUpdateNext() const { return cacheLevel_ == 1; }

bool MFile::HoldsChanges() const {
    if (prefixDirty_ || headerCopyDirty_)
        return true;
    for (const auto& [number, block] : blocks_)
        if (block.dirtyCount > 0)
            return true;
    return false;
}

void MFile::ReserveGrowth() {
    if (abandoned_)
        Fail(kGeneric);
    if (growthReserved_)
        return;
    int last = 0;
    for (auto it = blocks_.rbegin(); it != blocks_.rend() && last == 0; ++it)
        for (int r = perBlock_ - 1; r >= 0 && it->second.dirtyCount > 0; --r)
            if (it->second.state[static_cast<size_t>(r)] > kClean) {
                last = FirstOf(it->first) + r;
                break;
            }
    if (last > storedCount_)
        Reserve(RecordOffset(storedCount_ + 1), int64_t{last - storedCount_} * recordSize_);
    growthReserved_ = true;
}

void MFile::WriteGrowth() {
    const WritingBack guard(writingBack_);
    ReserveGrowth();
    for (auto& [number, block] : blocks_) {
        if (block.dirtyCount == 0 || FirstOf(number) + perBlock_ - 1 <= storedCount_)
            continue;
        const int from = std::max(0, storedCount_ - FirstOf(number) + 1);
        for (int r = from; r < perBlock_;) {
            if (block.state[static_cast<size_t>(r)] <= kClean) {
                ++r;
                continue;
            }
            int end = r;
            while (end < perBlock_ && block.state[static_cast<size_t>(end)] > kClean)
                ++end;
            if (!growthWritten_) {
                lengthBefore_ = Length();
                growthWritten_ = true;
            }
            WriteRun(number, block, r, end);
            r = end;
        }
    }
}

void MFile::WriteChanges() {
    // A failure from here may leave some of the changes written: the
    // journal stays until the file's next sync.
    const WritingBack guard(writingBack_);
    if (journal_ == JournalState::Synced)
        journal_ = JournalState::Applied;
    if (counterHeader_ && headerCopyDirty_)
        WriteCounterHeader();
    if (prefixDirty_) {
        WritePrefix();
        prefixDirty_ = false;
    }
    struct Dirty { uint64_t order; int block; int r; };
    std::vector<Dirty> dirty;
    for (const auto& [number, block] : blocks_)
        for (int r = 0; block.dirtyCount > 0 && r < perBlock_; ++r)
            if (block.state[static_cast<size_t>(r)] > kClean)
                dirty.push_back({block.state[static_cast<size_t>(r)], number, r});
    std::sort(dirty.begin(), dirty.end(), [](const Dirty& x, const Dirty& y) { return x.order < y.order; });
    for (size_t i = 0; i < dirty.size();) {
        size_t j = i + 1;
        while (j < dirty.size() && dirty[j].block == dirty[i].block && dirty[j].r == dirty[j - 1].r + 1)
            ++j;
        WriteRun(dirty[i].block, blocks_.at(dirty[i].block), dirty[i].r, dirty[j - 1].r + 1);
        i = j;
    }
    if (headerCopyDirty_) {
        position_ = kPrefixSize;
        WriteChecked(headerCopy_.data(), headerCopy_.size());
        dataWritten_ = true;
        headerCopyDirty_ = false;
    }
}

// The changes the journal of this write-back holds: the records below the
// stored count and the header block that it is about to rewrite in place,
// a change per record, with the bytes the file holds there now. The prefix
// goes first, as it will be written: a later update that moves the count
// makes the journal stale at a glance. Whether there is anything to journal
// besides the prefix; nothing at all when the file is temporary or shared
// and not locked (nothing then keeps the journal ours), or its journal is
// written already. Step 1 may have written: what it wrote lies past the
// stored count. prefixAlone: the prefix's old bytes are read even when
// nothing else changes, for a lock set that journals or witnesses it.
bool MFile::JournalChanges(std::vector<journal::Change>& changes, bool prefixAlone) {
    changes.clear();
    if (journal_ == JournalState::Written || journal_ == JournalState::Synced || temporary_ ||
        (shared_ && lockLevel_ == 0))
        return false;
    // The last update's changes, left unsynced by a failure, reach the disk
    // before their journal gives way to this one's.
    if (journal_ == JournalState::Applied)
        SyncWritten({this});
    if (headerMode_) {
        const auto prefix = PrefixBytes();
        changes.push_back({0, {}, std::string(prefix.begin(), prefix.end())});
    }
    const size_t guards = changes.size();
    for (const auto& [number, block] : blocks_) {
        const int first = FirstOf(number);
        for (int r = 0; block.dirtyCount > 0 && r < perBlock_ && first + r <= storedCount_; ++r)
            if (block.state[static_cast<size_t>(r)] > kClean)
                changes.push_back({RecordOffset(first + r), {},
                                   std::string(block.bytes.data() + static_cast<size_t>(r) * recordSize_,
                                               static_cast<size_t>(recordSize_))});
    }
    if (headerCopyDirty_)
        changes.push_back({kPrefixSize, {}, std::string(headerCopy_.begin(), headerCopy_.end())});
    const bool own = changes.size() > guards;
    if (!own && !prefixAlone) {
        changes.clear();
        return false;
    }
    sys::FileIo& io = sys::currentFileIo();
    for (journal::Change& c : changes) {
        c.before.assign(c.after.size(), '\0');
        size_t done = 0;
        if (const int e = io.pread(fd_, c.before.data(), c.before.size(), c.offset, done))
            Fail(sys::fileCauseOf(e, sys::FileOp::Read));
    }
    return own;
}

uint64_t MFile::JournalSequence() {
    OpenJournal(true);
    return ReadJournalHead().sequence;
}

void MFile::WriteJournal(const std::vector<journal::Change>& changes, const std::vector<journal::Witness>& witnesses,
                         uint64_t sequence) {
    OpenJournal(true);
    const std::string bytes = journal::Encode(changes, sequence, witnesses);
    size_t done = 0;
    headSequence_ = std::nullopt;
    if (const int e = sys::currentFileIo().pwrite(journalFd_, bytes.data(), bytes.size(), 0, done))
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Write), path_ + u".jnl");
    headSequence_ = sequence;
    journal_ = JournalState::Written;
}

bool MFile::WriteJournal() {
    std::vector<journal::Change> changes;
    if (!JournalChanges(changes, false))
        return false;
    WriteJournal(changes, {}, journal::NextSequence(JournalSequence()));
    return true;
}

// Records [r, end) of the block (0-based), to the file in one write.
void MFile::WriteRun(int number, CacheBlock& block, int r, int end) {
    position_ = RecordOffset(FirstOf(number) + r);
    WriteChecked(block.bytes.data() + static_cast<size_t>(r) * recordSize_,
                 static_cast<size_t>(end - r) * recordSize_);
    for (int i = r; i < end; ++i)
        block.state[static_cast<size_t>(i)] = kClean;
    block.dirtyCount -= end - r;
    dataWritten_ = true;
    if (block.dirtyCount == 0)
        TouchClean(number, block);
}

void MFile::UndoGrowth() noexcept {
    if (!growthWritten_)
        return;
    growthWritten_ = false;
    sys::currentFileIo().truncate(fd_, lengthBefore_);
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

void MFile::DropCache() noexcept {
    auto& spare = SpareBuffers();
    for (auto& [number, block] : blocks_)
        if (spare.size() < kMaxSpareBuffers)
            spare.push_back(std::move(block.bytes));
    blocks_.clear();
    clean_.clear();
    current_ = nullptr;
    currentNo_ = 0;
    writeOrder_ = kClean;
    lastFilled_ = -1;
    growthReserved_ = false;
    headerCopy_.clear();
    headerCopyDirty_ = false;
}

std::map<int, MFile::CacheBlock>::iterator MFile::EraseBlock(std::map<int, CacheBlock>::iterator it) {
    if (&it->second == current_) {
        current_ = nullptr;
        currentNo_ = 0;
    }
    if (it->second.inClean)
        clean_.erase(it->second.lru);
    auto& spare = SpareBuffers();
    if (spare.size() < kMaxSpareBuffers)
        spare.push_back(std::move(it->second.bytes));
    return blocks_.erase(it);
}

// A clean block becomes the most recently used; a dirty one leaves the list.
void MFile::TouchClean(int number, CacheBlock& block) {
    if (block.inClean)
        clean_.erase(block.lru);
    block.inClean = block.dirtyCount == 0;
    if (block.inClean)
        block.lru = clean_.insert(clean_.end(), number);
}

// The block of record n, made (empty) on first use.
MFile::CacheBlock& MFile::BlockFor(int n) {
    const int number = BlockOf(n);
    if (current_ != nullptr && currentNo_ == number)
        return *current_;
    auto it = blocks_.find(number);
    if (it == blocks_.end()) {
        if (static_cast<int>(blocks_.size()) >= kMaxCachedBlocks && !clean_.empty())
            EraseBlock(blocks_.find(clean_.front()));
        CacheBlock block;
        auto& spare = SpareBuffers();
        if (!spare.empty()) {
            block.bytes = std::move(spare.back());
            spare.pop_back();
        }
        block.bytes.resize(static_cast<size_t>(perBlock_) * static_cast<size_t>(recordSize_));
        block.state.assign(static_cast<size_t>(perBlock_), kAbsent);
        it = blocks_.emplace(number, std::move(block)).first;
    }
    current_ = &it->second;
    currentNo_ = number;
    TouchClean(number, *current_);
    return *current_;
}

// Reads record r of the block (0-based) when it is not there yet: alone, or
// when the record before it was the last one read, with the absent records
// after it up to the block's end or the count. Records the file does not
// hold whole stay absent.
void MFile::FillRecord(int number, CacheBlock& block, int r) {
    const int first = FirstOf(number);
    if (block.state[static_cast<size_t>(r)] != kAbsent || first + r > count_)
        return;
    int end = r + 1;
    if (first + r == lastFilled_ + 1) {
        const int last = std::min(perBlock_, count_ - first + 1);
        while (end < last && block.state[static_cast<size_t>(end)] == kAbsent)
            ++end;
    }
    position_ = RecordOffset(first + r);
    const size_t done = ReadChecked(block.bytes.data() + static_cast<size_t>(r) * recordSize_,
                                    static_cast<size_t>(end - r) * recordSize_);
    const int whole = static_cast<int>(done / static_cast<size_t>(recordSize_));
    for (int i = r; i < r + whole; ++i)
        block.state[static_cast<size_t>(i)] = kClean;
    lastFilled_ = first + r + whole - 1;
}

// The records of the block not there yet, up to the count, in one read
// from the first absent one to the last; records present in between
// (changed in this update, perhaps) keep their bytes.
void MFile::FillBlock(int number, CacheBlock& block) {
    const int first = FirstOf(number);
    int r = 0, end = std::min(perBlock_, count_ - first + 1);
    while (r < end && block.state[static_cast<size_t>(r)] != kAbsent)
        ++r;
    while (end > r && block.state[static_cast<size_t>(end - 1)] != kAbsent)
        --end;
    if (r >= end)
        return;
    static std::vector<char> run;  // reused: a walk reads many blocks (one thread, as above)
    run.resize(static_cast<size_t>(end - r) * static_cast<size_t>(recordSize_));
    position_ = RecordOffset(first + r);
    const int whole = static_cast<int>(ReadChecked(run.data(), run.size()) / static_cast<size_t>(recordSize_));
    for (int i = r; i < r + whole; ++i) {
        if (block.state[static_cast<size_t>(i)] != kAbsent)
            continue;
        std::memcpy(block.bytes.data() + static_cast<size_t>(i) * recordSize_,
                    run.data() + static_cast<size_t>(i - r) * recordSize_, static_cast<size_t>(recordSize_));
        block.state[static_cast<size_t>(i)] = kClean;
    }
    lastFilled_ = first + r + whole - 1;
}

// A block that two of the records share is read whole: the records of one
// goods key lie between those of others, which the next key's walk wants.
void MFile::ReadRecords(std::span<const int> numbers, void* buffer) {
    auto* out = static_cast<char*>(buffer);
    for (size_t i = 0; i < numbers.size();) {
        size_t j = i + 1;
        if (cacheLevel_ > 0 && numbers[i] >= 1) {
            const int number = BlockOf(numbers[i]);
            int high = numbers[i];
            for (; j < numbers.size() && numbers[j] >= 1 && BlockOf(numbers[j]) == number; ++j)
                high = std::max(high, numbers[j]);
            if (j - i > 1) {
                RequireOpen();
                CheckWithinLimit(RecordOffset(high), recordSize_);
                FillBlock(number, BlockFor(numbers[i]));
            }
        }
        for (; i < j; ++i, out += recordSize_)
            ReadRecord(out, numbers[i]);
    }
}

void MFile::ReadCached(void* buffer, int n) {
    CacheBlock& block = BlockFor(n);
    const int r = (n - 1) % perBlock_;
    FillRecord(currentNo_, block, r);
    if (block.state[static_cast<size_t>(r)] == kAbsent)
        Fail(kEndOfFile);
    std::memcpy(buffer, block.bytes.data() + static_cast<size_t>(r) * recordSize_, static_cast<size_t>(recordSize_));
}

// Records between the count and n in n's block that nobody wrote go to the
// file as zeros with it, as whole blocks always did.
void MFile::WriteCached(const void* buffer, int n) {
    CacheBlock& block = BlockFor(n);
    const int first = FirstOf(currentNo_);
    const int r = (n - 1) % perBlock_;
    for (int i = std::max(0, count_ - first + 1); i < r; ++i) {
        if (block.state[static_cast<size_t>(i)] != kAbsent)
            continue;
        std::memset(block.bytes.data() + static_cast<size_t>(i) * recordSize_, 0, static_cast<size_t>(recordSize_));
        MarkDirty(block, i);
    }
    std::memcpy(block.bytes.data() + static_cast<size_t>(r) * recordSize_, buffer, static_cast<size_t>(recordSize_));
    MarkDirty(block, r);
    TouchClean(currentNo_, block);
}

void MFile::MarkDirty(CacheBlock& block, int r) {
    uint64_t& state = block.state[static_cast<size_t>(r)];
    if (state <= kClean)
        ++block.dirtyCount;
    state = ++writeOrder_;
}

// Records cut by Truncate must not come back when the blocks are written:
// blocks starting past the cut are dropped, the one holding it trimmed.
void MFile::TrimBlock(int count, bool keepStored) {
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        const int first = FirstOf(it->first);
        CacheBlock& block = it->second;
        if (first > count) {
            it = EraseBlock(it);
            continue;
        }
        for (int r = count - first + 1; r < perBlock_; ++r) {
            uint64_t& state = block.state[static_cast<size_t>(r)];
            if (state > kClean)
                --block.dirtyCount;
            state = kAbsent;
        }
        TouchClean(it->first, block);
        ++it;
    }
    if (!keepStored)
        storedCount_ = std::min(storedCount_, count);
}

void MFile::RenewCache() {
    if (cacheLevel_ == 0 || lockLevel_ > 0)
        return;
    RereadCount();
    RenewCleanCache();
}

// The first lock of a file whose cache is already open (it joined the
// update for reading first): records and header read before the lock may
// be stale, so the clean ones are read again on next use.
void MFile::RenewCleanCache() {
    for (auto it = blocks_.begin(); it != blocks_.end();) {
        CacheBlock& block = it->second;
        if (block.dirtyCount == 0) {
            it = EraseBlock(it);
            continue;
        }
        for (auto& state : block.state)
            if (state == kClean)
                state = kAbsent;
        ++it;
    }
    if (!headerCopy_.empty() && !headerCopyDirty_) {
        position_ = kPrefixSize;
        ReadChecked(headerCopy_.data(), headerCopy_.size());
    }
    storedCount_ = count_;
}

}  // namespace MLib
