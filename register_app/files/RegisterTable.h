#pragma once
// What the register's goods and customer files share: a header-mode record
// file of fixed records with no header block, an index of text keys and an
// index of the accounting record number, the current record and its number
// (0 when the buffer holds no stored record).
//
// The accounting number index doubles as the free list: a deleted record is
// filed there under key 0 and nowhere else, and the lowest such record is
// the next one a new record takes. Records are never removed except by
// emptying the whole file.
//
// Rules names the files and says which text keys a live record files:
//   using Record, Key;  kRecordFile, kKeyIndex, kNumberIndex;
//   static void Clear(Record&);  static void Keys(const Record&, std::vector<Key>&);
#include <cstdint>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileRegistry.h"

template <class Rules>
class RegisterTable {
public:
    using Record = typename Rules::Record;
    using Key = typename Rules::Key;
    // Header prefix on, shared read-write, created when missing for the
    // register's user only: the files hold buyer ids and card balances.
    static constexpr int kFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared | MLib::MFile::kPrivate;

    // How the files are opened. The table is a copy of the accounting's, so
    // the link's copies may remake what the till could only refuse.
    enum class Open {
        // The till, the search, the download.
        ForUse,
        // For a copy from the accounting: an index read and found wrong (a
        // prefix of another layout, a file too short for its prefix) is
        // rewritten in place as an empty index, and NeedsFullCopy says so.
        // In place, never deleted: the till may hold the file open.
        ForCopy,
    };

    // Opens the three files of the folder. A file error is reported through
    // the exception's own report and passed on; one that could not be read
    // (EIO, no descriptor left, held by another program) changes nothing.
    explicit RegisterTable(const std::u16string& folder, Open open = Open::ForUse);
    RegisterTable(const RegisterTable&) = delete;
    RegisterTable& operator=(const RegisterTable&) = delete;

    void Close();
    // 0 finds nothing. False (and a cleared record) when nothing is found.
    // Outside an update the reads probe for another's lock, as every read
    // of a shared file does.
    bool FindByAccountingNo(int32_t accountingNo);
    // Writes the current record under the files' write locks, its deleted
    // flag cleared (a saved record is live). A new
    // record (number 0) takes the lowest free record or is appended; the
    // record is written before its keys are filed. A stored record has the
    // entries of every key that changed moved to its new keys.
    void Save();
    // Deletes the live record of that accounting number, if there is one: its
    // keys go, it joins the free list, and the current number becomes 0 so
    // that a following Save files it anew.
    void DeleteByAccountingNo(int32_t accountingNo);
    // The record file and both indexes to nothing (root 0), under write locks.
    void TruncateAll();
    // Record file first: a lock set writes back in that order, so a failed
    // write-back never leaves a key pointing past the records.
    void AddWriteLocks(LockSet& locks);
    void AddReadLocks(LockSet& locks);

    Record& Rec() { return rec_; }
    const Record& Rec() const { return rec_; }
    int GetRecordNumber() const { return number_; }
    int GetRecordCount() { return file_.GetRecordCount(); }

    // Empty when both indexes hold exactly the keys of records 1..count (a
    // deleted record only key 0 in the number index); else what the index
    // check found.
    std::string CheckIndexes();
    // Whether only a full copy makes the table whole: the open remade an
    // index, or the index check, read under read locks, finds an error
    // (a tree that cannot be walked, an entry no record files, a key no
    // entry holds). Its warnings (pages a killed update left unreachable)
    // are no fault. A file that cannot be read throws, naming it.
    bool NeedsFullCopy();

protected:
    ~RegisterTable() = default;

    void ClearRecord();
    // The first live record filed under the key.
    bool FindByKey(const Key& key);

    MLib::MFileRef file_;
    IndexFile<Key> keys_;
    IndexFile<int> numbers_;
    Record rec_{};
    int number_ = 0;

private:
    template <class K>
    bool OpenIndex(IndexFile<K>& index, const std::u16string& folder, const char16_t* name, Open open);
    struct Reports {
        IndexCheckReport keys;
        IndexCheckReport numbers;
    };
    Reports Check();

    bool remade_ = false;
    static std::vector<Key> KeysOf(const Record& rec);
    // Clears the record: nothing was found.
    bool NotFound();
    template <class K>
    bool FindLive(IndexFile<K>& index, const K& key);
    // The stored record's entries moved to the new record's keys.
    void MoveKeys(const Record& stored, const Record& rec, int n);
    // The lowest free record, else one past the last.
    int TakeFreeRecord();
    // The record is live and files the key.
    static bool Files(const Record& rec, const Key& key);
    static bool Files(const Record& rec, int accountingNo);
    template <class K>
    bool HasEntry(IndexFile<K>& index, const K& key, int n);
};
