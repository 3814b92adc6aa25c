#pragma once
// The members of RegisterTable, for the two files that instantiate it.
//
// A lock set writes back the record file before the indexes, and one file's
// write-back can fail after another's succeeded. What may be left then is a
// record no key reaches, a live record still on the free list, or a key
// whose record no longer files it. Lookups therefore take only a record that
// files the key, a new record never overwrites a live one, and a Save of a
// stored record files again whatever keys of it are missing.
#include <algorithm>
#include <cstring>

#include "accounting_db/MemIndex.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/MFileException.h"
#include "register_app/files/RegisterTable.h"

namespace register_table_detail {
// A copy: the packed field may not be bound to a reference.
template <class Record>
int32_t Number(const Record& rec) { return rec.accountingNo; }

inline bool SameKey(int a, int b) { return a == b; }
template <size_t N>
bool SameKey(const MLib::MString<N>& a, const MLib::MString<N>& b) { return a.Compare(b) == 0; }
}  // namespace register_table_detail

template <class Rules>
RegisterTable<Rules>::RegisterTable(const std::u16string& folder, Open open) {
    try {
        file_.Open(folder.c_str(), Rules::kRecordFile, sizeof(Record), kFlags, 0);
        const bool keysWrong = !OpenIndex(keys_, folder, Rules::kKeyIndex, open);
        const bool numbersWrong = !OpenIndex(numbers_, folder, Rules::kNumberIndex, open);
        // Only once both were read: a file that could not be read leaves the other as it was too.
        if (keysWrong)
            keys_.OpenForRebuild();
        if (numbersWrong)
            numbers_.OpenForRebuild();
        remade_ = keysWrong || numbersWrong;
    } catch (const MLib::MFileException& e) {
        e.ReportError();
        throw;
    }
    ClearRecord();
}

// False when the index was read and found wrong and the open is for a copy.
// Any other failure may pass (EIO, no descriptor left, a lock held a
// moment), and the index with it: it is passed on.
template <class Rules>
template <class K>
bool RegisterTable<Rules>::OpenIndex(IndexFile<K>& index, const std::u16string& folder, const char16_t* name,
                                     Open open) {
    try {
        index.Open(folder.c_str(), name, kFlags);
        return true;
    } catch (const CorruptIndexError&) {
        if (open != Open::ForCopy)
            throw;
    } catch (const MLib::MFileException& e) {
        if (open != Open::ForCopy || e.Cause() != MLib::kRecordSizeMismatch)
            throw;
    }
    return false;
}

template <class Rules>
void RegisterTable<Rules>::Close() {
    numbers_.Close();
    keys_.Close();
    file_.Close();
}

template <class Rules>
void RegisterTable<Rules>::ClearRecord() {
    Rules::Clear(rec_);
    number_ = 0;
}

template <class Rules>
bool RegisterTable<Rules>::NotFound() {
    ClearRecord();
    return false;
}

template <class Rules>
std::vector<typename RegisterTable<Rules>::Key> RegisterTable<Rules>::KeysOf(const Record& rec) {
    std::vector<Key> keys;
    if (!rec.IsDeleted())
        Rules::Keys(rec, keys);
    return keys;
}

template <class Rules>
bool RegisterTable<Rules>::Files(const Record& rec, const Key& key) {
    for (const Key& k : KeysOf(rec))
        if (register_table_detail::SameKey(k, key))
            return true;
    return false;
}

template <class Rules>
bool RegisterTable<Rules>::Files(const Record& rec, int accountingNo) {
    return !rec.IsDeleted() && rec.accountingNo == accountingNo;
}

template <class Rules>
template <class K>
bool RegisterTable<Rules>::HasEntry(IndexFile<K>& index, const K& key, int n) {
    index.BeginWalk(key);
    while (const auto entry = index.NextEntry()) {
        if (entry->record == 0 || !register_table_detail::SameKey(entry->key, key))
            return false;
        if (entry->record == n)
            return true;
    }
    return false;
}

template <class Rules>
template <class K>
bool RegisterTable<Rules>::FindLive(IndexFile<K>& index, const K& key) {
    int32_t n = index.Find(key);
    if (n == 0)
        return NotFound();
    Record rec;
    file_.ReadRecord(&rec, n);
    if (!Files(rec, key)) {
        // A stale entry: the record that files the key, if any, follows it.
        n = 0;
        index.BeginWalk(key);
        while (const auto entry = index.NextEntry()) {
            if (entry->record == 0 || !register_table_detail::SameKey(entry->key, key))
                break;
            file_.ReadRecord(&rec, entry->record);
            if (Files(rec, key)) {
                n = entry->record;
                break;
            }
        }
        if (n == 0)
            return NotFound();
    }
    rec_ = rec;
    number_ = n;
    return true;
}

template <class Rules>
bool RegisterTable<Rules>::FindByKey(const Key& key) {
    return FindLive(keys_, key);
}

template <class Rules>
bool RegisterTable<Rules>::FindByAccountingNo(int32_t accountingNo) {
    if (accountingNo == 0)
        return NotFound();
    return FindLive(numbers_, accountingNo);
}

template <class Rules>
void RegisterTable<Rules>::AddWriteLocks(LockSet& locks) {
    locks.AddWrite(file_);
    locks.AddWrite(keys_.Handle());
    locks.AddWrite(numbers_.Handle());
}

template <class Rules>
void RegisterTable<Rules>::AddReadLocks(LockSet& locks) {
    locks.AddRead(file_);
    locks.AddRead(keys_.Handle());
    locks.AddRead(numbers_.Handle());
}

template <class Rules>
void RegisterTable<Rules>::Save() {
    // The object changes only once the update is on the disk: after a
    // failure the same Save can be tried again.
    LockSet locks;
    AddWriteLocks(locks);
    Record rec = rec_;
    rec.deleted = 0;
    int n = number_;
    if (n == 0) {
        n = TakeFreeRecord();
        file_.WriteRecord(&rec, n);
        numbers_.Remove(0, n);
        for (const Key& key : KeysOf(rec))
            keys_.Insert(key, n);
        numbers_.Insert(register_table_detail::Number(rec), n);
    } else {
        Record stored;
        file_.ReadRecord(&stored, n);
        file_.WriteRecord(&rec, n);
        MoveKeys(stored, rec, n);
    }
    locks.UnlockAll();
    rec_ = rec;
    number_ = n;
}

template <class Rules>
int RegisterTable<Rules>::TakeFreeRecord() {
    for (;;) {
        const int32_t free = numbers_.Find(0);
        if (free == 0 || free > file_.GetRecordCount())
            return file_.GetRecordCount() + 1;
        Record rec;
        file_.ReadRecord(&rec, free);
        if (rec.IsDeleted())
            return free;
        numbers_.Remove(0, free);  // live: it leaves the list, untouched
    }
}

template <class Rules>
void RegisterTable<Rules>::MoveKeys(const Record& stored, const Record& rec, int n) {
    for (const Key& key : KeysOf(stored))
        if (!Files(rec, key))
            keys_.Remove(key, n);
    for (const Key& key : KeysOf(rec))
        if (!HasEntry(keys_, key, n))
            keys_.Insert(key, n);
    const int32_t was = stored.IsDeleted() ? 0 : register_table_detail::Number(stored);
    const int32_t now = register_table_detail::Number(rec);
    if (was != now)
        numbers_.Remove(was, n);
    if (was != 0)
        numbers_.Remove(0, n);
    if (!HasEntry(numbers_, now, n))
        numbers_.Insert(now, n);
}

template <class Rules>
void RegisterTable<Rules>::DeleteByAccountingNo(int32_t accountingNo) {
    LockSet locks;
    AddWriteLocks(locks);
    if (!FindByAccountingNo(accountingNo)) {
        locks.UnlockAll();
        return;
    }
    const int n = number_;
    Record rec = rec_;
    rec.deleted = 1;
    file_.WriteRecord(&rec, n);
    for (const Key& key : KeysOf(rec_))
        keys_.Remove(key, n);
    numbers_.Remove(accountingNo, n);
    if (!HasEntry(numbers_, 0, n))
        numbers_.Insert(0, n);
    locks.UnlockAll();
    rec_ = rec;
    number_ = 0;
}

template <class Rules>
void RegisterTable<Rules>::TruncateAll() {
    LockSet locks;
    AddWriteLocks(locks);
    file_.Truncate(0);
    keys_.ReplaceWith(MLib::MemIndex<Key>());
    numbers_.ReplaceWith(MLib::MemIndex<int>());
    locks.UnlockAll();
    ClearRecord();
}

template <class Rules>
typename RegisterTable<Rules>::Reports RegisterTable<Rules>::Check() {
    const auto isBlank = [](const char* bytes) {
        Record rec;
        std::memcpy(&rec, bytes, sizeof rec);
        return rec.IsDeleted();
    };
    const auto keysOf = [](const char* bytes, std::vector<Key>& keys) {
        Record rec;
        std::memcpy(&rec, bytes, sizeof rec);
        Rules::Keys(rec, keys);
    };
    const auto numberOf = [](const char* bytes, std::vector<int>& keys) {
        Record rec;
        std::memcpy(&rec, bytes, sizeof rec);
        keys.push_back(register_table_detail::Number(rec));
    };
    const int count = file_.GetRecordCount();
    Reports reports;
    reports.keys = keys_.Check(count, KeysOfRecords<Key>(file_, isBlank, keysOf));
    reports.numbers = numbers_.Check(count, KeysOfRecords<int>(file_, isBlank, numberOf, {0}));
    return reports;
}

template <class Rules>
std::string RegisterTable<Rules>::CheckIndexes() {
    const Reports reports = Check();
    return reports.keys.Text() + reports.numbers.Text();
}

template <class Rules>
bool RegisterTable<Rules>::NeedsFullCopy() {
    if (remade_)
        return true;
    LockSet locks;
    AddReadLocks(locks);
    const Reports reports = Check();
    locks.UnlockAll();
    return reports.keys.HasErrors() || reports.numbers.HasErrors();
}
