#pragma once
// Records a dead writer left counted without their keys. A lock set writes
// a table's record file back before its index files, so a register killed
// in between (or a write-back failing there) leaves records the file counts
// and no index lists: appended ones at the file's end, reused free records
// still filed under the free-record marker. Nothing finds them, but a
// reindexing would file their keys and make an update its writer never
// finished real. The next update of the table settles each of them first:
//
//   - a record none of whose keys is in any index is taken back: cut off
//     when it is the last record, else made blank and filed under the blank
//     markers, as a deletion leaves it;
//   - a record with some of its keys (an index that reached the disk
//     before the kill) is completed: its missing keys are filed and a
//     free-record marker left beside them goes;
//   - a record without keys that a file written back after it already
//     names (its writer got past this table: a debt whose card entry is on
//     disk with its key) is completed too, as taking it back would leave
//     that file naming nothing.
//
// Nothing is taken back unless every index passes its check without a
// finding and names only records the file holds: damage that makes a lookup
// miss a key (a leaf nothing leads to is enough) would make a live record
// look keyless. A settle that meets damage, or a free-record list naming a
// record the file does not hold, judges nothing further: the update then
// reuses no free record and appends (FreeRecords), and the reindexing mends
// the index.
//
// A record with no keys to file at all (the table keeps none for it) is
// nothing a reindexing could revive and is not judged. Only the records a
// dead writer can have left are looked at: from the file's end back to the
// first whole record (every key in place, no stale marker; with none, the
// indexes were lost or replaced and only a reindexing mends them), and the
// head of each free-record list up to its first blank record (the tables
// reuse free records from the head of the list). Under the write locks of the record
// file and every index, before the update has changed any of them: a writer
// still alive holds those locks until its write-back is whole.
//
//   KeylessRecords mend;
//   mend.Index(rbIdx_, goodsKeyOf, {0}).Index(stpIdx_, numberOf);
//   mend.Settle(file_, IsBlank, MakeBlank);
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/Reindex.h"

class KeylessRecords {
public:
    struct Outcome {
        int takenBack = 0;
        int completed = 0;
        // Every file was locked and untouched by the update: the settle ran.
        bool judged = false;
        // ...and met no damage, so the update may reuse its free records.
        bool sound = false;
    };

    // The table's indexes with the keys a live record files in each and the
    // markers a blank record is filed under, as its reindexing has them.
    template <class K>
    KeylessRecords& Index(IndexFile<K>& file, RecordBytesKeysFn<K> keysOf, std::vector<K> blankMarkers = {}) {
        members_.push_back(std::make_unique<Member<K>>(file, std::move(keysOf), std::move(blankMarkers)));
        return *this;
    }

    // Whether record r, found without any key, is named by a file its
    // writer wrote back later.
    using NamedFn = std::function<bool(const char* record, int32_t r)>;

    // makeBlank turns a live record's bytes into a blank record. Does
    // nothing unless this process holds every file locked and none of them
    // changed in this update yet.
    Outcome Settle(MLib::MFileRef& records, const BlankRecordFn& isBlank,
                   const std::function<void(char* record)>& makeBlank, const NamedFn& named = {});
    // Record r alone, settled as Settle settles what a dead writer left, in
    // an update that holds every file locked and has not written r: whether
    // it stays live (whole, or completed now). For a record an update is
    // about to count on that Settle may not have reached (it judges none
    // while no record has all its keys).
    bool SettleRecord(MLib::MFileRef& records, int32_t r, const BlankRecordFn& isBlank,
                      const std::function<void(char* record)>& makeBlank, const NamedFn& named = {});

private:
    void SettleMended(MLib::MFileRef& records, const BlankRecordFn& isBlank,
                      const std::function<void(char* record)>& makeBlank, const NamedFn& named, Outcome& outcome);

    enum class Verdict { Blank, Whole, Keyless, Partial };
    // One settle's judgements and their outcome over records' bytes.
    class Pass {
    public:
        Pass(KeylessRecords& of, MLib::MFileRef& records, const BlankRecordFn& isBlank,
             const std::function<void(char* record)>& makeBlank, const NamedFn& named, Outcome& outcome);
        // Reads r and judges it; the bytes stay for the action that follows.
        Verdict Judge(int32_t r);
        // Files the keys r lacks and drops the free-record markers naming it.
        void Complete(int32_t r);
        // Made blank and filed under the blank markers, as a deletion
        // leaves it.
        void TakeBack(int32_t r);
        // The last record, appended and named by no index: the file is cut
        // back to before the append.
        void CutOff(int32_t r);
        bool IsBlankAt(int32_t r);

    private:
        // Before the first record it takes back: an index that misses a key
        // through damage would make a live record look keyless.
        void RequireSoundIndexes();

        KeylessRecords& of_;
        MLib::MFileRef& records_;
        const BlankRecordFn& isBlank_;
        const std::function<void(char* record)>& makeBlank_;
        const NamedFn& named_;
        Outcome& outcome_;
        std::vector<char> bytes_;
        bool sound_ = false;
    };

    // How one index stands towards one live record.
    struct Standing {
        int expected = 0;    // keys the record files here
        int present = 0;     // of those, the ones the index holds
        int staleMarks = 0;  // free-record markers still naming it
    };

    class AnyMember {
    public:
        virtual ~AnyMember() = default;
        virtual MLib::MFile& File() = 0;
        virtual void MendPages() = 0;
        // CorruptIndexError when the index check finds anything, an entry
        // past the records included.
        virtual void RequireSound(int32_t recordCount) = 0;
        virtual Standing StandingOf(const char* record, int32_t r) = 0;
        virtual void Complete(const char* record, int32_t r) = 0;
        virtual void FileBlank(int32_t r) = 0;
        // The records filed under a marker, from the head of its list up to
        // the first one isBlankAt says is blank. CorruptIndexError for one
        // the file does not hold: reusing it would write past the file's end.
        virtual void FreeHead(int32_t recordCount, const std::function<bool(int32_t)>& isBlankAt,
                              std::vector<int32_t>& out) = 0;
    };

    template <class K>
    class Member : public AnyMember {
    public:
        Member(IndexFile<K>& file, RecordBytesKeysFn<K> keysOf, std::vector<K> blankMarkers)
            : file_(file), keysOf_(std::move(keysOf)), markers_(std::move(blankMarkers)) {}
        MLib::MFile& File() override { return *file_.Handle().File(); }
        void MendPages() override { file_.Mend(); }
        void RequireSound(int32_t recordCount) override {
            // A warning counts too: an unreachable page may hold the key.
            for (const IndexFinding& f : file_.Check(recordCount).findings)
                throw CorruptIndexError(MLib::kGeneric, file_.Path(), f.page, f.text);
        }
        Standing StandingOf(const char* record, int32_t r) override {
            Standing s;
            Keys(record);
            s.expected = static_cast<int>(keys_.size());
            for (const K& k : keys_)
                s.present += file_.Holds(k, r) ? 1 : 0;
            for (const K& m : markers_)
                if (!Expected(m) && file_.Holds(m, r))
                    ++s.staleMarks;
            return s;
        }
        void Complete(const char* record, int32_t r) override {
            Keys(record);
            for (const K& k : keys_)
                if (!file_.Holds(k, r))
                    file_.Insert(k, r);
            for (const K& m : markers_)
                if (!Expected(m))
                    file_.Remove(m, r);
        }
        void FileBlank(int32_t r) override {
            for (const K& m : markers_)
                if (!file_.Holds(m, r))
                    file_.Insert(m, r);
        }
        void FreeHead(int32_t recordCount, const std::function<bool(int32_t)>& isBlankAt,
                      std::vector<int32_t>& out) override {
            for (const K& m : markers_) {
                file_.BeginWalk(m);
                while (auto e = file_.NextEntry()) {
                    if (!IndexFile<K>::SameKey(e->key, m) || e->record == 0)
                        break;
                    if (e->record < 0 || e->record > recordCount)
                        throw CorruptIndexError(MLib::kGeneric, file_.Path(), 0,
                                                "free record " + std::to_string(e->record) + " beyond the " +
                                                    std::to_string(recordCount) + " records");
                    if (isBlankAt(e->record))
                        break;
                    out.push_back(e->record);
                }
            }
        }

    private:
        void Keys(const char* record) {
            keys_.clear();
            keysOf_(record, keys_);
        }
        bool Expected(const K& key) const {
            return std::any_of(keys_.begin(), keys_.end(), [&](const K& k) { return IndexFile<K>::SameKey(k, key); });
        }

        IndexFile<K>& file_;
        RecordBytesKeysFn<K> keysOf_;
        std::vector<K> markers_;
        std::vector<K> keys_;
    };

    std::vector<std::unique_ptr<AnyMember>> members_;
};
