/*
 * Keeps the items in memory as lines_ over a record file and an index from document key to record
 * number. A load fills lines_ in (date, line) order, GoToLine copies one line into item_,
 * WriteLine puts item_ back into the list, and Write sends it to disk and moves its index entry
 * when the key has changed. Deleting is a Write with key 0, which files the record among the free
 * ones.
 */
#include "accounting_db/CPopdv.h"

#include <algorithm>
#include <cstring>

#include <stdexcept>

#include "accounting_db/Reindex.h"
#include "foundation/mlib/Progress.h"

namespace {

RecordBytesKeysFn<int> DocumentKeys() {
    return [](const char* record, std::vector<int>& keys) {
        POPDV p;
        std::memcpy(&p, record, sizeof p);
        keys.push_back(p.documentKey);
    };
}

// Free records belong in the index under key 0, so a rebuild or a check must not pass over them as
// blank.
bool NeverBlank(const char*) { return false; }

POPDV ItemOf(const char* record) {
    POPDV p;
    std::memcpy(&p, record, sizeof p);
    return p;
}

bool IsFreeItem(const char* record) { return ItemOf(record).documentKey == 0; }

}  // namespace

CPopdv::CPopdv(const DataLocation& location, int32_t ownerKind, int32_t ownerNumber)
    : CMySetLot(location, &item_), ownerKind_(ownerKind), ownerNumber_(ownerNumber) {
    const std::u16string& folder = location_.GetCompanyFolder().Text();
    file_.Open(folder.c_str(), u"Popdv.dat", sizeof(POPDV), MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    index_.Open(folder.c_str(), u"Popdv.idx");
    Clear();
}

CPopdv::~CPopdv() = default;

std::unique_ptr<unsigned char[]> CPopdv::NewRecord() {
    auto r = std::make_unique_for_overwrite<unsigned char[]>(sizeof(POPDV));
    const POPDV empty = POPDV::Empty();
    std::memcpy(r.get(), &empty, sizeof empty);
    return r;
}

std::unique_ptr<unsigned char[]> CPopdv::CopyRecord() {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(POPDV));
    std::memcpy(copy.get(), &item_, sizeof item_);
    return copy;
}

bool CPopdv::IsEmptyRecord(const void* record) {
    POPDV p;
    std::memcpy(&p, record, sizeof p);
    return p.documentKey == 0;
}

void CPopdv::Clear() {
    item_ = POPDV::Empty();
    recNo_ = 0;
}

void CPopdv::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(index_.Handle());
}

void CPopdv::AddWriteLocks(LockSet& locks) {
    locks.AddWrite(file_);
    locks.AddWrite(index_.Handle());
    // Settling works on both files, so it comes after both are in the lock set.
    freeRecords_.Settled(SettleKeylessRecords());
}

// Every writer writes its items back after the document they belong to,
// so an item with a kind that lacks its key is the last part of a document
// on disk and is completed; one never given a kind is what a reindexing
// frees, and is taken back.
KeylessRecords::Outcome CPopdv::SettleKeylessRecords() {
    KeylessRecords records;
    records.Index<int>(index_, DocumentKeys(), {0});
    // A record taken back loses its key alone; the other fields stay, because key 0 is enough to
    // make it free.
    return records.Settle(
        file_, IsFreeItem, [](char* r) { std::memset(r + offsetof(POPDV, documentKey), 0, sizeof(int32_t)); },
        [](const char* record, int32_t) { return ItemOf(record).itemKind != -1; });
}

int CPopdv::FindFreeRecNo() { return freeRecords_.Take(index_, 0, file_, IsFreeItem); }

// Searches from the end, which is short when records arrive nearly in order. With (date, line) of
// (10,1), (20,1), (20,2) in the list, a new (20,1) passes the last and lands third, behind its
// equal.
void CPopdv::InsertOrdered(std::vector<PopdvLine>& lines, const PopdvLine& line) {
    auto at = lines.end();
    // A tie goes after the lines already there.
    while (at != lines.begin()) {
        const POPDV& before = (at - 1)->item;
        if (before.date < line.item.date || (before.date == line.item.date && before.line <= line.item.line))
            break;
        --at;
    }
    lines.insert(at, line);
}

int CPopdv::LoadByKeys(int32_t documentKey, int32_t ownerKind, int32_t ownerNumber) {
    lines_.clear();
    // Key 0 lists free records, no document's. A record that names another
    // document than its entry was taken by it in a write-back that broke
    // before its key reached the index.
    if (documentKey != 0) {
        LockSet locks;
        AddReadLocks(locks);
        index_.BeginWalk(documentKey);
        while (auto e = index_.NextEntry()) {
            if (e->key != documentKey || e->record == 0)
                break;
            PopdvLine line;
            line.recNo = e->record;
            file_.ReadRecord(&line.item, e->record);
            if (line.item.documentKey == documentKey && line.item.ownerKind == ownerKind &&
                line.item.ownerNumber == ownerNumber)
                InsertOrdered(lines_, line);
        }
        locks.UnlockAll();
    }
    lineCount_ = static_cast<int>(lines_.size());
    GoToLine(0);
    return lineCount_;
}

// Reads the records by number, as the index knows document keys but not dates. Both date limits
// are included.
std::vector<PopdvLine>& CPopdv::LoadRange(int32_t from, int32_t to, int32_t kind) {
    lines_.clear();
    LockSet locks;
    AddReadLocks(locks);
    const int n = GetRecordCount();
    for (int r = 1; r <= n; ++r) {
        PopdvLine line;
        line.recNo = r;
        file_.ReadRecord(&line.item, r);
        const POPDV& p = line.item;
        if (p.documentKey != 0 && p.date >= from && p.date <= to && (kind < 0 || p.itemKind == kind))
            InsertOrdered(lines_, line);
    }
    locks.UnlockAll();
    return lines_;
}

std::vector<PopdvLine>& CPopdv::LoadAll() {
    lines_.clear();
    LockSet locks;
    locks.AddRead(file_);
    const int n = GetRecordCount();
    for (int r = 1; r <= n; ++r) {
        PopdvLine line;
        line.recNo = r;
        file_.ReadRecord(&line.item, r);
        if (line.item.documentKey != 0)
            InsertOrdered(lines_, line);
    }
    locks.UnlockAll();
    return lines_;
}

// The copied lines keep their record numbers, so both sets then point at the same records on disk.
// The current item stays as it was.
void CPopdv::SetLines(const CPopdv& other) {
    if (&other == this)
        return;
    lines_ = other.lines_;
    lineCount_ = static_cast<int>(lines_.size());
}

// The line number is the place in the list, and 0 asks for the next one. With two lines, a new
// item gets 3 and a slot is added for it; number 5 throws, since it would leave a gap.
int CPopdv::WriteLine(bool asNew) {
    if (asNew)
        item_.line = 0;
    item_.ownerKind = ownerKind_;
    item_.ownerNumber = ownerNumber_;
    if (item_.line == 0)
        item_.line = ++lineCount_;
    const size_t i = static_cast<size_t>(item_.line);
    if (item_.line < 1 || i > lines_.size() + 1)
        throw std::out_of_range("VAT-return line past the end of the list");
    if (i == lines_.size() + 1)
        lines_.emplace_back();
    lines_[i - 1] = {recNo_, item_};
    return item_.line;
}

void CPopdv::GoToLine(int i) {
    if (i < 1) {
        Clear();
        return;
    }
    const size_t n = static_cast<size_t>(i);
    // lineCount_ is not raised for the blank slot: from two lines, GoToLine(3) makes the slot, and
    // WriteLine then counts to 3 and fills it.
    if (n == lines_.size() + 1)
        lines_.emplace_back();
    const PopdvLine& line = lines_.at(n - 1);
    item_ = line.item;
    recNo_ = line.recNo;
}

// Comparing bytes works because the packed record has no padding whose contents could differ.
bool CPopdv::IsLineUnchanged() { return std::memcmp(&item_, &saved_, sizeof item_) == 0; }

int CPopdv::Write() {
    if (recNo_ <= 0 && item_.documentKey == 0)
        return 0;
    LockSet locks;
    AddWriteLocks(locks);
    // In both branches the record is written before the index, the order on which the key test in
    // LoadByKeys relies.
    if (recNo_ <= 0) {
        recNo_ = FindFreeRecNo();
        file_.WriteRecord(&item_, recNo_);
        index_.Insert(int32_t{item_.documentKey}, recNo_);
    } else {
        // The stored copy tells which key the index still holds. Going from 7 to 0 takes out entry
        // 7 and files the record as free; an unchanged key leaves the index alone.
        POPDV stored;
        file_.ReadRecord(&stored, recNo_);
        file_.WriteRecord(&item_, recNo_);
        if (stored.documentKey != item_.documentKey) {
            index_.Remove(int32_t{stored.documentKey}, recNo_);
            index_.Insert(int32_t{item_.documentKey}, recNo_);
        }
    }
    locks.UnlockAll();
    return recNo_;
}

void CPopdv::Delete() {
    const int k = item_.line;
    item_.documentKey = 0;
    Write();
    if (k >= 1 && static_cast<size_t>(k) <= lines_.size()) {
        lines_.erase(lines_.begin() + (k - 1));
        for (size_t i = static_cast<size_t>(k - 1); i < lines_.size(); ++i)
            lines_[i].item.line = static_cast<int32_t>(i + 1);
        --lineCount_;
    }
    GoToLine(k - 1);
}

void CPopdv::DeleteAll() {
    LockSet locks;
    AddWriteLocks(locks);
    // From the end back, so the positions still to come do not shift.
    for (int i = static_cast<int>(lines_.size()); i >= 1; --i) {
        GoToLine(i);
        Delete();
    }
    locks.UnlockAll();
}

// The numbers must ascend. Taken from the back, {2, 4} removes 4 first and 2 still names the same
// line; given as {4, 2}, removing 2 would make 4 mean the former 5.
void CPopdv::DeleteLines(std::span<const int32_t> numbers) {
    LockSet locks;
    AddWriteLocks(locks);
    for (size_t i = numbers.size(); i-- > 0;) {
        GoToLine(numbers[i]);
        Delete();
    }
    locks.UnlockAll();
}

int CPopdv::Reindex(ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(u"Izvod");
    progress->SetText(u"Reindeksiranje stavki POPDV", true, true);
    ProgressWindow* window = progress.get();
    LockSet locks;
    AddWriteLocks(locks);
    // An item never given a kind was left behind by an unfinished document.
    const int n = GetRecordCount();
    // Runs before the rebuild, which then files these records under key 0, so writing the record
    // alone is enough here.
    for (int r = 1; r <= n; ++r) {
        POPDV p;
        file_.ReadRecord(&p, r);
        if (p.itemKind == -1 && p.documentKey != 0) {
            p.documentKey = 0;
            file_.WriteRecord(&p, r);
        }
    }
    ::Reindex job(u"Izvod", u"Reindeksiranje stavki POPDV");
    job.Index(index_, DocumentKeys());
    job.Run(file_, NeverBlank, [this](LockSet& l) { AddWriteLocks(l); }, &window);
    locks.UnlockAll();
    return 1;
}

std::string CPopdv::CheckIndex() {
    return index_.Check(GetRecordCount(), KeysOfRecords<int>(file_, NeverBlank, DocumentKeys())).Text();
}

int CPopdvLink::Load(int32_t key) {
    const int n = CPopdv::LoadByKeys(key, ownerKind_, ownerNumber_);
    loaded_ = key;
    return n;
}

int CPopdvLink::LoadFor(int32_t key, int32_t ownerKind, int32_t ownerNumber) {
    const int n = LoadByKeys(key, ownerKind, ownerNumber);
    loaded_ = key;
    return n;
}

void CPopdvLink::DeleteDocument(int32_t key) {
    if (key != loaded_)
        Load(key);
    DeleteAll();
}

// A new item gets its record number in Write, so the list entry is replaced to keep it; otherwise
// a later write would take another record. Key 0 shrinks the list, hence the backward loop.
void CPopdvLink::Rekey(int32_t key) {
    const int current = item_.line;
    LockSet locks;
    AddWriteLocks(locks);
    for (int i = static_cast<int>(lines_.size()); i >= 1; --i) {
        GoToLine(i);
        item_.documentKey = key;
        if (key != 0) {
            Write();
            lines_[static_cast<size_t>(i - 1)] = {recNo_, item_};
        } else {
            Delete();
        }
    }
    GoToLine(std::min<int>(current, static_cast<int>(lines_.size())));
    locks.UnlockAll();
    loaded_ = key;
}
