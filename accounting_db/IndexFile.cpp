#include "accounting_db/IndexFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "accounting_db/RecordExtent.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/prompts.h"

namespace {

// A short read of the last page leaves the buffer's last byte as it was; two
// different marks tell that apart from a page that really ends in the mark.
constexpr unsigned char kMarkA = 0xA5;
constexpr unsigned char kMarkB = 0x5A;

// A lookup that meets a page another process is writing (a chain link to a
// page not yet on disk, a page read half written) starts again after a
// pause; a fault that stays is damage.
constexpr int kLookupAttempts = 5;
constexpr int kLookupPauseMs = 20;

// A killed update leaves a few pages per entry it filed; the mend looks at
// no more of the last pages than that.
constexpr int kMendLooksAt = 64;

}  // namespace

template <class K>
struct IndexFile<K>::FileStore {
    IndexFile& f;
    int32_t Root() const { return f.root_; }
    int32_t PageCount() const { return f.pages_; }
    void Read(int32_t n, Page& page) { f.ReadPage(n, page); }
    void Write(int32_t n, Page& page) { f.WritePage(n, page); }
    void After(int32_t split, int32_t parent) { f.parentOf_[split] = parent; }
    void SetRoot(int32_t n) {
        unsigned char header[kHeaderSize];
        index_detail::StoreLE<int32_t>(header, n);
        f.File().WriteHeader(header);
    }
};

template <class K>
void IndexFile<K>::Open(const char16_t* folder, std::u16string_view name, int flags) {
    folder_ = folder ? std::optional<std::u16string>(folder) : std::nullopt;
    name_ = std::u16string(name);
    flags_ = flags;
    handle_.Open(folder, name, kPageSize, flags, kHeaderSize);
    pages_ = 0;
    // A file this process already holds open keeps the layout read when it
    // was first opened: the check must see what the disk holds now. Within
    // another holder's update the prefix on the disk is not yet the file's.
    if (handle_.GetUserCount() > 1 && !InUpdate() && HoldsHeader()) {
        try {
            File().ReadPrefix();
        } catch (...) {
            handle_.Close();
            throw;
        }
    }
    if (File().GetHeaderSize() != kHeaderSize || !HoldsHeader()) {
        const bool shortFile = File().GetHeaderSize() == kHeaderSize;
        const std::u16string path = File().GetPath();
        handle_.Close();
        if (shortFile)
            throw CorruptIndexError(MLib::kEndOfFile, path, 0, "file too short for its header");
        throw CorruptIndexError(MLib::kRecordSizeMismatch, path, 0, "header size is not 4");
    }
    ResetCursor();
    walk_.Clear();
    walkPos_ = 0;
}

template <class K>
void IndexFile<K>::OpenForRebuild() {
    if (IsOpen()) {
        if (HoldsHeader())
            return;
        Close();
    }
    if (name_.empty())
        throw std::logic_error("index file was never opened");
    const std::optional<std::u16string> folder = folder_;
    const std::u16string name = name_;
    const char16_t* dir = folder ? folder->c_str() : nullptr;
    try {
        Open(dir, name, flags_);
        return;
    } catch (const CorruptIndexError&) {
    } catch (const MLib::MFileException& e) {
        if (e.Cause() != MLib::kRecordSizeMismatch)
            throw;
    }
    MendPrefix();
    Open(dir, name, flags_);
}

// The file is opened plain (no prefix to check) and its first 16 bytes become
// an empty index of this kind: count 0, page size, header size 4, root 0. A
// shorter file grows to them.
template <class K>
void IndexFile<K>::MendPrefix() {
    constexpr int kEmptySize = MLib::MFile::kPrefixSize + kHeaderSize;
    unsigned char empty[kEmptySize] = {};
    index_detail::StoreLE<int32_t>(empty + 4, kPageSize);
    index_detail::StoreLE<int32_t>(empty + 8, kHeaderSize);
    MLib::MFile raw;
    raw.Open(folder_ ? folder_->c_str() : nullptr, name_, kEmptySize,
             flags_ & (MLib::MFile::kShared | MLib::MFile::kPrivate), 0);
    raw.Lock();
    raw.WriteRecord(empty, 1);
    raw.Truncate(1);
    raw.Unlock();
    raw.Close();
}

template <class K>
std::u16string IndexFile<K>::Path() const {
    if (handle_.IsOpen())
        return handle_.File()->GetPath();
    if (name_.empty())
        return {};
    MLib::MPath path = folder_ ? MLib::MPath(*folder_) : MLib::GetDataFolder();
    path.AddTrailingSeparator();
    path.Append(name_);
    return path.Text();
}

template <class K>
MLib::MFile& IndexFile<K>::File() {
    if (!handle_.IsOpen())
        throw MLib::MFileException(MLib::kInvalidFile, Path());
    return *handle_.File();
}

template <class K>
bool IndexFile<K>::InUpdate() {
    return File().GetLockLevel() > 0 || File().GetCacheLevel() > 0;
}

template <class K>
void IndexFile<K>::Corrupt(int cause, int32_t page, const char* what) {
    throw CorruptIndexError(cause, Path(), page, what);
}

template <class K>
int32_t IndexFile<K>::ReadRoot() {
    unsigned char header[kHeaderSize] = {};
    try {
        File().ReadHeader(header);
    } catch (const MLib::MFileException& e) {
        if (e.Cause() == MLib::kEndOfFile)
            Corrupt(MLib::kEndOfFile, 0, "file too short for its header");
        throw;
    }
    return index_detail::LoadLE<int32_t>(header);
}

template <class K>
bool IndexFile<K>::HoldsHeader() {
    const std::optional<int64_t> length = LengthOnDisk(File());
    return !length || *length >= MLib::MFile::kPrefixSize + kHeaderSize;
}

template <class K>
int32_t IndexFile<K>::PageCount() {
    const int32_t n = File().GetRecordCount();
    if (n > kMostPages<Format>)
        Corrupt(MLib::kEndOfFile, 0, "page count past the largest index file");
    return n;
}

// Outside an update another process may have appended pages since this
// operation read the count; a number above it is damage only if it stays
// above the count read again.
template <class K>
bool IndexFile<K>::Refreshed(int32_t n) {
    pages_ = PageCount();
    return n <= pages_;
}

template <class K>
void IndexFile<K>::ReadWholePage(int32_t n, Page& page) {
    unsigned char& last = page.Bytes()[kPageSize - 1];
    try {
        last = kMarkA;
        File().ReadRecord(page.Bytes(), n);
        if (last == kMarkA) {
            last = kMarkB;
            File().ReadRecord(page.Bytes(), n);
            if (last == kMarkB)
                Corrupt(MLib::kEndOfFile, n, "page cut short by the end of the file");
        }
    } catch (const CorruptIndexError&) {
        throw;
    } catch (const MLib::MFileException& e) {
        if (e.Cause() == MLib::kEndOfFile)
            Corrupt(MLib::kEndOfFile, n, "page past the end of the file");
        throw;
    }
}

template <class K>
void IndexFile<K>::ReadPage(int32_t n, Page& page) {
    try {
        if (n < 1)
            Corrupt(MLib::kGeneric, n, "page number below 1");
        if (n > pages_ && !Refreshed(n))
            Corrupt(MLib::kEndOfFile, n, "page past the last page");
        ReadWholePage(n, page);
        PageFault fault = CheckPage(page, n, pages_);
        if (fault.cause == MLib::kEndOfFile) {
            Refreshed(0);
            fault = CheckPage(page, n, pages_);
        }
        if (fault)
            Corrupt(fault.cause, n, fault.what);
    } catch (...) {
        page.Clear();  // an unchecked image must not outlive the failure
        throw;
    }
}

// An update writes its changed pages back in the order of their last
// writes. A split page written again after its parent (another entry of the
// same update lands in it) would reach the disk after the parent that
// already names its new half, so a kill in between left the old page, and
// the chain through it, beside the new half. Its parent is written again
// after it, and so on up: already changed, that costs no disk write.
template <class K>
void IndexFile<K>::WritePage(int32_t n, Page& page) {
    File().WriteRecord(page.Bytes(), n);
    Page parent;
    for (int level = 0; level < kMaxIndexDepth; ++level) {
        const auto it = parentOf_.find(n);
        if (it == parentOf_.end())
            return;
        n = it->second;
        ReadWholePage(n, parent);
        File().WriteRecord(parent.Bytes(), n);
    }
}

template <class K>
void IndexFile<K>::ChainStep(ChainGuard& chain, int32_t page) {
    if (!chain.Step(page))
        Corrupt(MLib::kGeneric, page, "leaf chain runs in a circle");
    if (chain.Steps() > pages_ && !Refreshed(chain.Steps()))
        Corrupt(MLib::kGeneric, page, "leaf chain longer than the file");
}

template <class K>
void IndexFile<K>::ResetCursor() {
    cursor_.Clear();
    cursorPage_ = 0;
    cursorPos_ = 0;
    lo_ = -1;
}

// Every operation starts from the header as it is now. A lookup outside an
// update reads the page count again only when a page number goes past the
// count it knows (Refreshed): pages are only ever appended between
// reindexings, and a count left too high by one weakens no check that
// matters, as reading past the end fails anyway.
template <class K>
void IndexFile<K>::StartOperation(bool writing) {
    if (writing && !File().HoldsChanges()) {
        parentOf_.clear();
        MendInterruptedUpdate();
    }
    root_ = ReadRoot();
    if (writing || InUpdate())
        pages_ = PageCount();
    if (root_ < 0)
        Corrupt(MLib::kGeneric, 0, "root below 0");
    if (root_ > pages_ && !Refreshed(root_))
        Corrupt(MLib::kEndOfFile, 0, "root past the last page");
}

// A write-back appends the new pages, then writes the count, then the
// changed pages bottom-up (a split's left half, its parent), then the root
// (MFileCache.cpp). A register killed on the way leaves, at the end of the
// file, pages past the count, counted pages nothing links, or a split's new
// page that only its left half knows: a leaf by the chain, an inner page by
// the children it gave away. Readers never see the first, and the second
// costs only room; the third leaves entries (a whole subtree, for an inner
// page) that only the leaf chain finds.
//
// So the first change of each update looks at the last pages first, under
// the write lock: nobody appends before this has run, so a dead writer's
// pages are still the last. Bytes past the count are cut; a last page that
// nothing links is cut (the count goes down first); a half-split page gets
// the separator its parent lacks, after which nothing below it is cut. A
// page is cut only when the descent to its first entry passes no page that
// names it and, for a leaf, the chain from the leaf reached moves past its
// entries without coming to it, and the tree still holds one of its
// entries (a split's right half repeats what the leaf it split from held
// before): pages are linked only where that entry routes. Anything else (an
// emptied leaf, a page that fits neither case, damage such as a root that
// names another page, under which the leaves with the other entries are
// lost; or a right half of entries all filed by the update that died) is
// left for the operation and the index check, and a settle then takes
// nothing back.
template <class K>
void IndexFile<K>::MendInterruptedUpdate() {
    MLib::MFile& file = File();
    if (!Locked())
        return;
    pages_ = PageCount();
    const int64_t base = MLib::MFile::kPrefixSize + kHeaderSize;
    if (const std::optional<int64_t> length = LengthOnDisk(file); length && *length > base + int64_t{pages_} * kPageSize)
        file.Truncate(pages_);
    root_ = ReadRoot();
    if (root_ == 0) {  // a first leaf whose root was never written
        if (pages_ > 0)
            file.Truncate(0);
        pages_ = 0;
        return;
    }
    if (root_ < 0 || root_ > pages_)
        return;

    FileStore store{*this};
    auto fail = [this](int32_t page, const char* what) { Corrupt(MLib::kGeneric, page, what); };
    bool filed = false;
    try {
        for (int32_t t = pages_, looked = 0; t > 0 && t != root_ && looked < kMendLooksAt; --t, ++looked) {
            Page page;
            ReadPage(t, page);
            if (page.Count() == 0)
                return;
            StoredKey key;
            std::memcpy(key.data(), page.Key(0), key.size());
            const int32_t record = page.Record(0);
            index_detail::Descend(store, path_, root_, key.data(), record, fail);
            for (const auto& step : path_) {
                if (step.page == t)
                    return;
                if (!step.image.IsLeaf())
                    for (int i = 0; i <= step.image.Count(); ++i)
                        if (step.image.Child(i) == t)
                            return;
            }
            // Levels above the leaves; one at or above the root's is a new root never named.
            int height = 0;
            for (Page below = page; !below.IsLeaf(); ReadPage(below.Child(0), below))
                if (++height >= static_cast<int>(path_.size()))
                    break;
            enum class State { Unlinked, HalfSplit } state = State::Unlinked;
            const int depth = static_cast<int>(path_.size());
            const size_t at = static_cast<size_t>(depth - 1 - std::min(height, depth - 1));
            const Page& left = path_[at].image;
            if (height >= depth) {
                state = State::Unlinked;
            } else if (height == 0) {
                ChainGuard chain;
                Page next;
                for (int32_t n = left.Next(); n != 0; n = next.Next()) {
                    if (n == t) {
                        state = State::HalfSplit;
                        break;
                    }
                    ChainStep(chain, n);
                    ReadPage(n, next);
                    if (!next.IsLeaf())
                        return;
                    if (next.Count() > 0 && next.CompareEntry(0, key.data(), record) > 0)
                        break;
                }
            } else {
                bool gaveAway = true;  // the children past its first are no longer the left page's
                for (int i = 0; i <= left.Count(); ++i)
                    if (left.Child(i) == page.Child(1))
                        gaveAway = false;
                if (gaveAway && left.CompareEntry(left.Count() - 1, key.data(), record) >= 0)
                    return;
                state = gaveAway ? State::HalfSplit : State::Unlinked;
            }
            if (state == State::Unlinked) {
                if (filed || t != pages_)
                    return;
                // A leaf that repeats nothing the tree holds is no copy.
                bool repeats = height > 0;
                std::vector<index_detail::PathStep<Format>> path;  // path_ holds the page's descent
                for (int i = 0; !repeats && i < page.Count(); ++i)
                    repeats = index_detail::HoldsEntry(store, path, root_, page.Key(i), page.Record(i), pages_, fail);
                if (!repeats)
                    return;
                file.Truncate(t - 1);
                pages_ = t - 1;
                continue;
            }
            int32_t end = pages_;
            index_detail::FileSeparator(store, path_, at, key.data(), record, t, 0, end, root_);
            pages_ = end;
            root_ = ReadRoot();
            filed = true;
        }
    } catch (const CorruptIndexError&) {
        // Damage: the operation meets it and reports it.
    }
}

// The split pages of an earlier update name parents the file may no longer
// hold (another register reindexed it since); a separator the mend files
// must not rewrite those, nor leave them for the rest of this update.
template <class K>
void IndexFile<K>::Mend() {
    if (!IsOpen())
        return;
    if (!File().HoldsChanges())
        parentOf_.clear();
    MendInterruptedUpdate();
}

template <class K>
void IndexFile<K>::Insert(const K& key, int32_t record) {
    StoredKey stored;
    Traits::Store(stored.data(), key);
    StartOperation(true);
    FileStore store{*this};
    index_detail::InsertEntry<Format>(store, path_, stored.data(), record,
                                      [this](int32_t page, const char* what) { Corrupt(MLib::kGeneric, page, what); });
}

template <class K>
int32_t IndexFile<K>::Find(const K& key) {
    StoredKey stored;
    Traits::Store(stored.data(), key);
    return Lookup(stored.data());
}

template <class K>
bool IndexFile<K>::Locked() {
    return File().GetLockLevel() > 0;
}

// Outside this register's lock a CorruptIndexError may be a page another
// process is writing; the read cache is renewed before the next attempt, as
// a read set's count and blocks may predate that write.
template <class K>
template <class Step>
auto IndexFile<K>::RetryUnlessLocked(Step step) -> decltype(step()) {
    for (int attempt = 1;; ++attempt) {
        try {
            return File().ReadTogether(step);
        } catch (const CorruptIndexError&) {
            if (Locked() || attempt == kLookupAttempts)
                throw;
        }
        sys::sleepMs(kLookupPauseMs);
        File().RenewCache();
    }
}

template <class K>
int32_t IndexFile<K>::Lookup(const unsigned char* key) {
    return RetryUnlessLocked([&] { return FindStored(key, false); });
}

// Descends by key alone. When every key of the leaf reached is below the
// key, the first entry not below it opens a following leaf (a separator
// equal to the key sends the descent left of it), so the search moves on
// along the chain and the cursor always ends on the first entry not below
// the key.
//
// Unless this register holds the file locked, another process may split
// pages between two reads of the descent (a read set's cache loads its
// blocks as they are first read). A split keeps the left half in its page
// and moves the right half to a new page linked after it, so a stale descent
// ends at or left of the leaf holding the key: the search then moves right
// along the chain while the leaf's keys are all below the key. It does so
// under our own lock too: a register killed while it wrote back a split
// leaves the new right page linked from its left neighbour before its
// parent names it (IndexTree.h).
template <class K>
int32_t IndexFile<K>::FindStored(const unsigned char* key, bool writing) {
    StartOperation(writing);
    if (root_ == 0) {
        ResetCursor();
        return 0;
    }

    bool viaChain = false;
    bool passedKeys = false;  // a leaf with keys was left behind: passedLast is its last key
    StoredKey passedLast;
    int depth = 0;
    ChainGuard chain;
    for (int32_t n = root_; n != 0;) {
        ReadPage(n, cursor_);
        cursorPage_ = n;
        if (viaChain && !cursor_.IsLeaf())
            Corrupt(MLib::kGeneric, n, "next leaf is an inner page");
        const int count = cursor_.Count();
        if (passedKeys && count > 0 && Format::Compare(cursor_.Key(0), passedLast.data()) < 0)
            Corrupt(MLib::kGeneric, n, "leaf chain leads back to lower keys");
        auto moveOn = [&] {
            viaChain = true;
            if (count > 0) {
                passedKeys = true;
                std::memcpy(passedLast.data(), cursor_.Key(count - 1), passedLast.size());
            }
            n = cursor_.Next();
            if (n != 0)
                ChainStep(chain, n);
        };
        if (count == 0) {  // an emptied leaf; inner pages are never empty
            lo_ = -1;
            cursorPos_ = 0;
            moveOn();
            continue;
        }
        if (!cursor_.IsLeaf()) {
            if (++depth >= kMaxIndexDepth)
                Corrupt(MLib::kGeneric, n, "tree deeper than any real index");
            const int at = cursor_.FirstNotBelow(key, count);
            lo_ = at - 1;
            n = cursor_.Child(at);
            continue;
        }
        int at = cursor_.FirstNotBelow(key, count - 1);
        const int c = Format::Compare(cursor_.Key(at), key);
        if (c < 0)
            ++at;
        lo_ = at - 1;
        cursorPos_ = at;
        if (c == 0)
            return cursor_.Record(at);
        if (c < 0) {
            moveOn();
            continue;
        }
        return 0;
    }
    return 0;
}

template <class K>
void IndexFile<K>::Remove(const K& key, int32_t record) {
    StoredKey stored;
    Traits::Store(stored.data(), key);
    FindStored(stored.data(), true);
    if (root_ == 0)
        return;
    ChainGuard chain;
    for (;;) {
        if (cursorPos_ >= cursor_.Count()) {
            const int32_t n = cursor_.Next();
            if (n == 0)
                return;
            ChainStep(chain, n);
            ReadPage(n, cursor_);
            cursorPage_ = n;
            cursorPos_ = 0;
            if (!cursor_.IsLeaf())
                Corrupt(MLib::kGeneric, n, "next leaf is an inner page");
            continue;
        }
        if (Format::Compare(cursor_.Key(cursorPos_), stored.data()) != 0)
            return;
        if (cursor_.Record(cursorPos_) == record) {
            cursor_.RemoveLeafEntry(cursorPos_);
            cursor_.ClearUnused();
            WritePage(cursorPage_, cursor_);
            return;
        }
        ++cursorPos_;
    }
}

template <class K>
bool IndexFile<K>::Holds(const K& key, int32_t record) {
    StoredKey stored;
    Traits::Store(stored.data(), key);
    return RetryUnlessLocked([&] {
        StartOperation(false);
        if (root_ == 0)
            return false;
        FileStore store{*this};
        auto fail = [this](int32_t page, const char* what) { Corrupt(MLib::kGeneric, page, what); };
        if (index_detail::HoldsEntry(store, path_, root_, stored.data(), record, pages_, fail))
            return true;
        // A settle blanks a record on this answer: a damaged path must not give it.
        index_detail::CheckRoute(path_, stored.data(), record, fail);
        return false;
    });
}

template <class K>
void IndexFile<K>::BeginWalk(const K& key) {
    walk_.Clear();
    walkPos_ = 0;
    walkChain_ = ChainGuard();
    StoredKey stored;
    Traits::Store(stored.data(), key);
    Lookup(stored.data());
    walk_ = cursor_;
    walkPos_ = cursorPos_;
}

// A failed step ends the walk (the cleared page links nowhere).
template <class K>
void IndexFile<K>::ReadWalkPage(int32_t n) {
    RetryUnlessLocked([&] {
        ReadPage(n, walk_);
        if (!walk_.IsLeaf()) {
            walk_.Clear();
            Corrupt(MLib::kGeneric, n, "next leaf is an inner page");
        }
    });
}

template <class K>
std::optional<IndexEntry<K>> IndexFile<K>::NextEntry() {
    while (walkPos_ >= walk_.Count()) {
        const int32_t n = walk_.Next();
        if (n == 0)
            return std::nullopt;
        ChainStep(walkChain_, n);
        walkPos_ = 0;
        ReadWalkPage(n);
    }
    const int i = walkPos_++;
    return IndexEntry<K>{Traits::Load(walk_.Key(i)), walk_.Record(i)};
}

template <class K>
void IndexFile<K>::ReplacePages(int32_t root, const std::vector<Page>& pages) {
    MLib::MFile& file = File();
    ResetCursor();
    parentOf_.clear();
    walk_.Clear();
    walkPos_ = 0;
    // The new tree goes over the old one within the update: its pages and
    // root in place, journaled, the pages past them cut once the update is
    // durable. A crash finds the old index or the new one, whole. Room for
    // the pages past the old ones first: a full disk fails here.
    const int count = std::max(0, static_cast<int>(pages.size()) - 1);  // an empty tree may hold no page 0
    file.ReserveRecords(count);
    unsigned char header[kHeaderSize] = {};
    index_detail::StoreLE<int32_t>(header, root);
    file.WriteHeader(header);
    for (int n = 1; n <= count; ++n)
        file.WriteRecord(pages[static_cast<size_t>(n)].Bytes(), n);
    file.CutWithUpdate(count);
    pages_ = file.GetRecordCount();
}

template class IndexFile<int>;
template class IndexFile<unsigned>;
template class IndexFile<MLib::DTime>;
template class IndexFile<MLib::CTime>;
template class IndexFile<MLib::MString<8>>;
template class IndexFile<MLib::MString<15>>;
template class IndexFile<MLib::MString<38>>;
template class IndexFile<MLib::MWString<30>>;
