#pragma once
// A B+-tree index file beside a record file: entries (key, record number) in
// key order, equal keys by record number. The tree lives in a header-mode
// record file whose records are its pages (see IndexKeys.h for the layouts):
//
//   +0   record-file prefix: page count, page size, header size 4
//   +12  root page number, 32-bit; 0 = empty
//   +16 + (n - 1) * page size: page n
//
// All entries are in the leaves, chained left to right; inner pages hold
// copies of leaf entries as separators. Removal never merges and no page is
// ever freed: a file only grows until a reindexing replaces it. A register
// killed in a write-back may leave pages past the count, counted pages that
// nothing links, or a split's new page its parent never names; the next
// update of the file mends that before it changes anything.
//
// Pages of shared files are checked as they are read; a damaged file raises
// CorruptIndexError (nothing is written once a fault is seen). Every loop is
// bounded by the depth bound or by the pages it can read (ChainGuard), never
// by the stored page count alone.
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "accounting_db/IndexCheck.h"
#include "accounting_db/IndexError.h"
#include "accounting_db/IndexTree.h"
#include "accounting_db/MemIndex.h"
#include "foundation/mlib/MFileRegistry.h"

template <class K>
struct IndexEntry {
    K key;
    int32_t record;
};

template <class K>
class IndexFile {
public:
    using Traits = IndexKey<K>;
    using Format = typename Traits::Format;
    using Page = IndexPage<Format>;
    using StoredKey = typename Page::StoredKey;

    static constexpr int kPageSize = Format::kPageSize;
    static constexpr int kHeaderSize = 4;
    static constexpr int kSharedFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
    static constexpr int kExclusiveFlags = MLib::MFile::kHeaderMode;

    // Whether the index files the two keys as one (text keys through the
    // collation).
    static bool SameKey(const K& a, const K& b) {
        StoredKey x, y;
        Traits::Store(x.data(), a);
        Traits::Store(y.data(), b);
        return Format::Compare(x.data(), y.data()) == 0;
    }

    IndexFile() = default;
    IndexFile(const IndexFile&) = delete;
    IndexFile& operator=(const IndexFile&) = delete;
    // Only lets go of the shared file; nothing is written.
    ~IndexFile() = default;

    // folder null: the data folder. A missing file is created empty. A file
    // of another page size fails with cause 15, one too short for its header
    // with CorruptIndexError 14; either stays as it is, and the folder and
    // name are kept for OpenForRebuild.
    void Open(const char16_t* folder, std::u16string_view name, int flags = kSharedFlags);
    // For a reindexing: opens what Open was last given, first rewriting a
    // prefix of another layout, or a file too short for its header, as an
    // empty index of this kind. The file is rewritten in place under a write
    // lock, never deleted: other processes may hold it open.
    void OpenForRebuild();
    void Close() { handle_.Close(); }
    bool IsOpen() const { return handle_.IsOpen(); }
    // For the lock sets of the owning table.
    MLib::MFileRef& Handle() { return handle_; }
    const MLib::MFileRef& Handle() const { return handle_; }
    // Empty before the first Open.
    std::u16string Path() const;

    void Insert(const K& key, int32_t record);
    // The record number of the first entry with the key, or 0. The cursor
    // then stands on that entry, or else on the first entry with a greater
    // key (possibly just past the last entry of a leaf).
    int32_t Find(const K& key);
    // Takes away one entry equal to the pair, if there is one.
    void Remove(const K& key, int32_t record);
    // Whether an entry equal to the pair is there: one descent by the whole
    // pair, however many records share the key. A no comes only from pages
    // in order with the leaf between its parents' separators; else the
    // damage is raised.
    bool Holds(const K& key, int32_t record);

    // A forward walk from the first entry not below key. The walk keeps its
    // own copy of the page, so Find, Insert and Remove between two steps do
    // not disturb it. Record number 0 in an entry ends the tables' walks.
    void BeginWalk(const K& key);
    std::optional<IndexEntry<K>> NextEntry();
    // The record numbers of the entries with key, in index order.
    std::vector<int32_t> RecordsOf(const K& key)
        requires std::equality_comparable<K>
    {
        std::vector<int32_t> records;
        BeginWalk(key);
        while (auto e = NextEntry()) {
            if (!(e->key == key) || e->record == 0)
                break;
            records.push_back(e->record);
        }
        return records;
    }

    // The file becomes the in-memory tree: the root, then every page in
    // order over the old ones, the rest cut away with the update (within an
    // update; at once outside one). Old pages are never read.
    template <class M>
    void ReplaceWith(const MLib::MemIndex<M>& tree) {
        static_assert(std::is_same_v<typename MLib::MemIndex<M>::Format, Format>,
                      "the in-memory tree must have this file's page format");
        ReplacePages(tree.GetRoot(), tree.GetPages());
    }

    // Disk room for the in-memory tree's pages, before any index of a
    // reindexing is cut (cause 13 when the disk is full).
    template <class M>
    void ReserveFor(const MLib::MemIndex<M>& tree) {
        File().ReserveRecords(static_cast<int>(tree.GetPages().size()) - 1);
    }

    // The structure alone; with recordCount also every entry naming one of
    // records 1..recordCount; with keysOf the entries exactly the keys it
    // gives for those records.
    IndexCheckReport Check();
    IndexCheckReport Check(int recordCount);
    IndexCheckReport Check(int recordCount, const RecordKeysFn<K>& keysOf);

    // Under this register's write lock: what a register killed in its
    // write-back left is mended now, for an update that may only look at the
    // index (a retry finding its keys) and so never reaches the mend of its
    // first change. Nothing happens without the lock.
    void Mend();

    int32_t CursorPage() const { return cursorPage_; }
    int CursorPosition() const { return cursorPos_; }

private:
    struct FileStore;
    friend struct FileStore;

    MLib::MFile& File();
    bool InUpdate();
    // This register holds the file locked: nobody else changes it meanwhile.
    bool Locked();
    int32_t ReadRoot();
    // The prefix and the root are on the disk (a file cut to its prefix is not).
    bool HoldsHeader();
    void StartOperation(bool writing);
    // Before an update changes the file, under its lock: what a register
    // killed in its write-back left behind is cut away or linked in.
    void MendInterruptedUpdate();
    // The stored count; one past what any file holds is damage (cause 14).
    int32_t PageCount();
    // Reads the page count again when another process may have added pages.
    bool Refreshed(int32_t n);
    void ReadPage(int32_t n, Page& page);
    void ReadWholePage(int32_t n, Page& page);
    void WritePage(int32_t n, Page& page);
    void ChainStep(ChainGuard& chain, int32_t page);
    [[noreturn]] void Corrupt(int cause, int32_t page, const char* what);
    void ResetCursor();
    int32_t FindStored(const unsigned char* key, bool writing);
    // step(), retried after a pause while it meets a page caught mid-write
    // and this register does not hold the file locked.
    template <class Step>
    auto RetryUnlessLocked(Step step) -> decltype(step());
    // FindStored for Find and BeginWalk, retried unless the file is locked.
    int32_t Lookup(const unsigned char* key);
    // The walk's next leaf, retried like Lookup.
    void ReadWalkPage(int32_t n);
    void ReplacePages(int32_t root, const std::vector<Page>& pages);
    void MendPrefix();
    IndexCheckReport CheckTree(int recordCount, const RecordKeysFn<K>* keysOf);

    MLib::MFileRef handle_;
    std::optional<std::u16string> folder_;  // as given to Open; none = data folder
    std::u16string name_;
    int flags_ = kSharedFlags;

    int32_t root_ = 0;
    int32_t pages_ = 0;  // page count as last read
    int lo_ = -1;        // last position below the searched entry or key
    int cursorPos_ = 0;  // first position not below it
    int32_t cursorPage_ = 0;
    Page cursor_;
    int walkPos_ = 0;
    ChainGuard walkChain_;
    Page walk_;
    std::vector<index_detail::PathStep<Format>> path_;
    // This update's split pages and the parents that named their new halves.
    std::map<int32_t, int32_t> parentOf_;
};

extern template class IndexFile<int>;
extern template class IndexFile<unsigned>;
extern template class IndexFile<MLib::DTime>;
extern template class IndexFile<MLib::CTime>;
extern template class IndexFile<MLib::MString<8>>;
extern template class IndexFile<MLib::MString<15>>;
extern template class IndexFile<MLib::MString<38>>;
extern template class IndexFile<MLib::MWString<30>>;
