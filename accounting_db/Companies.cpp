/*
 * Keeps the company records in a numbered file and a copy of them in memory. CPredMnp holds one
 * record at a time, while CPreduzeceList::Load copies the whole file into objects indexed by
 * record number. The file's counter holds the number of live companies, not of records, so it
 * changes under the same write lock as the record. Deleting only marks a record, and AddNew gives
 * its number out again.
 */
#include "accounting_db/Companies.h"

#include <cassert>
#include <cstring>

#include "foundation/mlib/LockSet.h"
#include "foundation/recset/FreeRecord.h"

void CPreduzece::InitRecord(PREDUZECE& rec) {
    rec = PREDUZECE{};
    rec.value186 = 4;
    rec.value190 = 1;
}

CPredMnp::CPredMnp(const MLib::MPath& folder) : file_(folder, kFileName, kRecordSize), folder_(folder) { GoTo(0); }

// Number 0 stands for a company not in the file: it gets the default values, and Save writes
// nothing for it.
void CPredMnp::GoTo(int n) {
    number_ = n;
    ReadOrDefault(rec_, n);
}

void CPredMnp::ReadOrDefault(PREDUZECE& rec, int n) {
    if (n != 0)
        file_.ReadRecord(&rec, n);
    else
        InitRecord(rec);
}

int CPredMnp::GetRecordCount() { return file_.GetRecordCount(); }

int CPredMnp::GetHeaderCounter() { return file_.ReadCounter(); }

int CPredMnp::AddNew() {
    PREDUZECE rec;
    InitRecord(rec);
    LockSet locks;
    locks.AddWrite(file_);

    // The live companies are counted anew instead of raising the stored counter. With records
    // live, deleted, live, deleted, the new company takes number 2 and the counter becomes 3.
    const int count = file_.GetRecordCount();
    int live = 0;
    int firstDeleted = 0;
    PREDUZECE scan;
    for (int n = 1; n <= count; ++n) {
        file_.ReadRecord(&scan, n);
        if (scan.deleted == 0)
            ++live;
        else if (firstDeleted == 0)
            firstDeleted = n;
    }
    const int number = firstDeleted != 0 ? firstDeleted : count + 1;
    file_.WriteRecord(&rec, number);
    file_.WriteCounter(live + 1);

    // The append works on a copy, so folder_ keeps its path. A reused number leads to the same
    // folder name as before.
    MLib::MPath(folder_).AppendNumbered(u"XXX", number).CreateFolders();
    locks.UnlockAll();
    return number;
}

void CPredMnp::Delete(int n) {
    LockSet locks;
    locks.AddWrite(file_);
    PREDUZECE rec;
    file_.ReadRecord(&rec, n);
    // Deleting a deleted company again must not lower the live count twice.
    if (rec.deleted == 0) {
        rec.deleted = 1;
        file_.WriteRecord(&rec, n);
        file_.WriteCounter(file_.ReadCounter() - 1);
    }
    free_record::TrimBlankTail(file_, 0, [](const void* r) { return static_cast<const PREDUZECE*>(r)->deleted != 0; });
    locks.UnlockAll();
    // Back at number 0, a later Save cannot write an old copy of the deleted record into the file.
    GoTo(0);
}

void CPredMnp::WriteRecordAt(const PREDUZECE& rec, int n) { file_.WriteRecordAt(&rec, n); }

void CPredMnp::Save() {
    if (number_ != 0)
        WriteRecordAt(rec_, number_);
}

void CPreduzeceList::SetFolder(const MLib::MPath& folder) {
    folder_ = MLib::MPath(folder.Text());
    Clear();
}

void CPreduzeceList::Clear() {
    objects_.clear();
    count_ = 0;
    header_ = 0;
    current_ = 0;
}

void CPreduzeceList::Load() {
    objects_.clear();
    CPredMnp file(folder_);
    count_ = file.GetRecordCount();
    header_ = file.GetHeaderCounter();
    objects_.reserve(static_cast<size_t>(count_) + 1);
    // Entry 0 is a default company, so that index and record number agree: three records give four
    // objects.
    objects_.push_back(std::make_unique<CPreduzece>());
    for (int n = 1; n <= count_; ++n) {
        file.GoTo(n);
        auto object = std::make_unique<CPreduzece>();
        object->CopyFrom(file);
        objects_.push_back(std::move(object));
    }
}

// The reference ends with the next Load, Clear or SetFolder, which drop the objects.
const CPreduzece& CPreduzeceList::GetAt(int n) const {
    assert(n >= 0 && static_cast<size_t>(n) < objects_.size());
    return *objects_[static_cast<size_t>(n)];
}

const CPreduzece& CPreduzeceList::GetOrDefault(int n) const {
    static const CPreduzece kDefault;
    if (n < 0 || static_cast<size_t>(n) >= objects_.size())
        return kDefault;
    return *objects_[static_cast<size_t>(n)];
}

bool CPreduzeceList::IsValid(int n) const {
    return n >= 1 && n <= count_ && !GetAt(n).IsDeleted();
}

int CPreduzeceList::GetSortedIndexes(std::vector<int>& out) const {
    out.clear();
    for (int n = 1; n <= count_; ++n)
        if (!GetAt(n).IsDeleted())
            InsertByteOrdered(out, n, [this](int k) { return GetAt(k).GetName(); });
    return static_cast<int>(out.size());
}

void CPreduzeceList::Save(int n) {
    CPredMnp file(folder_);
    // file starts at number 0, for which Save writes nothing, so the copy has to bring the record
    // number along.
    static_cast<CPreduzece&>(file).CopyFrom(GetAt(n));
    file.Save();
}

int CPreduzeceList::AddNew() {
    int number;
    {
        CPredMnp file(folder_);
        number = file.AddNew();
    }
    // Every object is built again from the file, so changes in the list that were not saved are
    // lost.
    Load();
    return number;
}
