#pragma once
// The tables' reindexing: every index of a table rebuilt from its record
// file alone, under the table's write locks and behind the progress window.
// Records 1..n go into one in-memory tree per index; only when all are read
// does each tree replace its file, in the table's member order, so a failure
// while reading leaves every index file as it was.
//
//   Reindex job(u"Zaduženja kupaca", u"Reindeksiranje zaduženja kupaca");
//   job.Index(stIdx_, cardOf).Index(dateIdx_, dateOf, {MLib::DTime()});
//   return job.Run(file_, IsBlank, [&](LockSet& l) { AddWriteLocks(l); }, &progressSlot_);
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/MemIndex.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/Progress.h"

// The keys a live record files in one index; a key the table keeps only when
// nonzero is simply not listed.
template <class K>
using RecordBytesKeysFn = std::function<void(const char* record, std::vector<K>& keys)>;
using BlankRecordFn = std::function<bool(const char* record)>;

// 32-bit files are built by the long builder.
template <class K>
struct IndexBuilderKey {
    using type = K;
};
template <>
struct IndexBuilderKey<int> {
    using type = long;
};

class Reindex {
public:
    Reindex(std::u16string title, std::u16string text) : title_(std::move(title)), text_(std::move(text)) {}
    Reindex(const Reindex&) = delete;
    Reindex& operator=(const Reindex&) = delete;

    // In the order of the table's index members. A blank record files only
    // blankMarkers (the free-record list under key 0), or nothing.
    template <class K>
    Reindex& Index(IndexFile<K>& file, RecordBytesKeysFn<K> keysOf, std::vector<K> blankMarkers = {}) {
        members_.push_back(std::make_unique<Member<K>>(file, std::move(keysOf), std::move(blankMarkers)));
        return *this;
    }

    // Returns 1. The progress window opens on the caller's slot (an outer
    // operation's window is used as it is); none given: a slot of its own.
    // An index whose prefix has another layout is first mended in place
    // (IndexFile::OpenForRebuild). The lock set and the progress scope are
    // released on every way out.
    int Run(MLib::MFileRef& records, const BlankRecordFn& isBlank, const std::function<void(LockSet&)>& addWriteLocks,
            ProgressWindow** progressSlot = nullptr);

private:
    class AnyMember {
    public:
        virtual ~AnyMember() = default;
        virtual void Open() = 0;
        virtual void Start() = 0;
        virtual void Add(const char* record, int number, bool blank) = 0;
        virtual void Reserve() = 0;
        virtual void Replace() = 0;
        virtual void Free() = 0;
    };

    template <class K>
    class Member : public AnyMember {
    public:
        Member(IndexFile<K>& file, RecordBytesKeysFn<K> keysOf, std::vector<K> blankMarkers)
            : file_(file), keysOf_(std::move(keysOf)), blankMarkers_(std::move(blankMarkers)) {}
        void Open() override { file_.OpenForRebuild(); }
        void Start() override { tree_ = std::make_unique<MLib::MemIndex<typename IndexBuilderKey<K>::type>>(); }
        void Add(const char* record, int number, bool blank) override {
            if (blank) {
                for (const K& k : blankMarkers_)
                    tree_->Insert(k, number);
                return;
            }
            keys_.clear();
            keysOf_(record, keys_);
            for (const K& k : keys_)
                tree_->Insert(k, number);
        }
        void Reserve() override { file_.ReserveFor(*tree_); }
        void Replace() override { file_.ReplaceWith(*tree_); }
        void Free() override { tree_.reset(); }

    private:
        IndexFile<K>& file_;
        RecordBytesKeysFn<K> keysOf_;
        std::vector<K> blankMarkers_;
        std::vector<K> keys_;
        std::unique_ptr<MLib::MemIndex<typename IndexBuilderKey<K>::type>> tree_;
    };

    std::u16string title_;
    std::u16string text_;
    std::vector<std::unique_ptr<AnyMember>> members_;
};

// The same keys as a reindexing files, record by record, for IndexFile::Check.
template <class K>
RecordKeysFn<K> KeysOfRecords(MLib::MFileRef& records, BlankRecordFn isBlank, RecordBytesKeysFn<K> keysOf,
                              std::vector<K> blankMarkers = {}) {
    return [&records, isBlank = std::move(isBlank), keysOf = std::move(keysOf),
            blankMarkers = std::move(blankMarkers)](int r, std::vector<K>& keys) {
        std::vector<char> record(static_cast<size_t>(records.File()->GetRecordSize()));
        records.ReadRecord(record.data(), r);
        if (isBlank(record.data()))
            keys.insert(keys.end(), blankMarkers.begin(), blankMarkers.end());
        else
            keysOf(record.data(), keys);
    };
}
