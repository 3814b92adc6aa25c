/*
 * Stores partners as two linked records, a master in the year folder and a company record naming
 * its master by record number, kept in one combined record. CKomMain and CKomPred each handle one
 * file with its indexes and work on their half of the record CKomitent owns. A write takes locks,
 * finds a number for a new record, lets PrepareWrite compare with the stored version and move the
 * keys, then stores and journals it. Deleted records stay in their file, listed under key 0 of an
 * index. CKomitent::Write keeps the master's count of company records.
 */
#include "accounting_db/CKomitent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "accounting_db/FreeRecords.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/FileError.h"

namespace {

constexpr int kOpenFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;

template <class T>
std::unique_ptr<unsigned char[]> HeapCopy(const T& record) {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(T));
    std::memcpy(copy.get(), &record, sizeof(T));
    return copy;
}

// The flag is read from the first two bytes, so deleted must remain the first field of both
// KOMITENT and KOMPRED.
int16_t DeletedFlag(const void* record) {
    int16_t flag;
    std::memcpy(&flag, record, sizeof flag);
    return flag;
}

bool IsDeletedRecord(const char* record) { return DeletedFlag(record) != 0; }

// A value that is not a number is never equal to what is stored.
bool SameAmount(double a, double b) { return a == b && !std::isnan(a) && !std::isnan(b); }

}  // namespace

// ---- CKomMain -------------------------------------------------------------

CKomMain::CKomMain(const DataLocation& location, KOMITENT* record, CLog* journal)
    : CMySet(location, record), rec_(record), journal_(journal) {
    location_.SetNeedsPremises(0);
    const std::u16string& folder = location_.GetYearFolder().Text();
    file_.Open(folder.c_str(), u"Komint.dat", sizeof(KOMITENT), kOpenFlags, 0);
    free_.Open(folder.c_str(), u"Komint.idx");
    Clear();
}

CKomMain::~CKomMain() = default;

std::unique_ptr<unsigned char[]> CKomMain::NewRecord() { return std::make_unique<unsigned char[]>(sizeof(KOMITENT)); }

std::unique_ptr<unsigned char[]> CKomMain::CopyRecord() { return HeapCopy(*rec_); }

bool CKomMain::IsEmptyRecord(const void* record) { return DeletedFlag(record) != 0; }

void CKomMain::Clear() {
    *rec_ = {};
    recNo_ = 0;
    countChange_ = 0;
}

// A pending count change belongs to the record being left; carried over, it would be added to the
// next master written.
void CKomMain::GoTo(int n) {
    countChange_ = 0;
    CMySet::GoTo(n);
}

// Changes the count in memory and notes the step in countChange_. A new master is stored with the
// count in memory, while for an existing one PrepareWrite adds the noted steps to the stored
// count.
void CKomMain::AdjustCompanyCount(bool add) {
    const int d = add ? 1 : -1;
    rec_->companyCount = static_cast<int16_t>(rec_->companyCount + d);
    countChange_ += d;
}

void CKomMain::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(free_.Handle());
}

void CKomMain::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(free_.Handle());
}

// No settle runs here: only the free records themselves are judged.
int CKomMain::FindFreeRecNo() { return FreeRecords().Take(free_, 0, file_, IsDeletedRecord); }

// Returns false when the file already holds the same bytes. It must run under the write locks,
// because the stored version read here decides the count and the event.
bool CKomMain::PrepareWrite(bool isNew, int16_t& event) {
    if (isNew) {
        event = log_event::kAdded;
        countChange_ = 0;
        return true;
    }
    // If 3 was loaded, another process has since stored 5 and +1 is pending here, the count
    // written is 6, not 4.
    KOMITENT stored;
    file_.ReadRecord(&stored, recNo_);
    // The count is what is stored plus our own change, never our old copy.
    rec_->companyCount = static_cast<int16_t>(stored.companyCount + countChange_);
    countChange_ = 0;
    if (std::memcmp(&stored, rec_, sizeof stored) == 0)
        return false;
    event = log_event::kChanged;
    // Only the step from live to deleted lists the number as free. Listing it twice could give one
    // number to two new masters.
    if (rec_->deleted != 0 && stored.deleted == 0) {
        free_.Insert(0, recNo_);
        event = log_event::kDeleted;
    }
    // With the count set back to the stored value, any difference left is a real edit. A change in
    // the count alone is still written, but event 0 keeps it out of the journal.
    KOMITENT same = *rec_;
    same.companyCount = stored.companyCount;
    if (std::memcmp(&same, &stored, sizeof stored) == 0)
        event = 0;
    return true;
}

// The locks are held from the choice of a number until the record is stored, so no other process
// can take the same free record in between.
int CKomMain::Write() {
    const bool isNew = recNo_ <= 0;
    LockSet locks;
    AddWriteLocks(locks);
    journal_->AddWriteLocks(locks);
    if (isNew)
        recNo_ = FindFreeRecNo();
    int16_t event = 0;
    if (PrepareWrite(isNew, event))
        file_.WriteRecord(rec_, recNo_);
    if (event != 0)
        journal_->Add(static_cast<int16_t>(location_.GetCompany()), 0, kTableId, recNo_, event);
    locks.UnlockAll();
    return recNo_;
}

// What the slot holds now decides the path: over a live record this is an edit, while a live
// record put into an empty slot counts as new. The record is written even if unchanged.
void CKomMain::WriteAt(int n) {
    recNo_ = n;
    LockSet locks;
    AddWriteLocks(locks);
    bool live = false;
    if (n <= GetRecordCount()) {
        KOMITENT stored;
        file_.ReadRecord(&stored, n);
        live = stored.deleted == 0;
    }
    int16_t event = 0;
    if (live) {
        PrepareWrite(false, event);
    } else if (rec_->deleted == 0) {
        // A free slot taken by a live record leaves the free list.
        free_.Remove(0, n);
        PrepareWrite(true, event);
    }
    file_.WriteRecord(rec_, n);
    locks.UnlockAll();
}

// ---- CKomPred -------------------------------------------------------------

CKomPred::CKomPred(const DataLocation& location, KOMPRED* record, CLog* journal)
    : CMySet(location, record), rec_(record), journal_(journal) {
    location_.SetNeedsPremises(0);
    const std::u16string& folder = location_.GetCompanyFolder().Text();
    file_.Open(folder.c_str(), u"Komintt.dat", sizeof(KOMPRED), kOpenFlags, 0);
    byMaster_.Open(folder.c_str(), u"Komintt.idx");
    byId_.Open(folder.c_str(), u"Kominid.idx");
    Clear();
}

CKomPred::~CKomPred() = default;

std::unique_ptr<unsigned char[]> CKomPred::NewRecord() { return std::make_unique<unsigned char[]>(sizeof(KOMPRED)); }

std::unique_ptr<unsigned char[]> CKomPred::CopyRecord() { return HeapCopy(*rec_); }

bool CKomPred::IsEmptyRecord(const void* record) { return DeletedFlag(record) != 0; }

void CKomPred::Clear() {
    *rec_ = {};
    recNo_ = 0;
}

void CKomPred::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(byMaster_.Handle());
    locks.AddRead(byId_.Handle());
}

void CKomPred::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(byMaster_.Handle());
    locks.AddWrite(byId_.Handle());
}

// The free list is key 0 of the index by master, shared with live records, which are keyed by
// their master's number.
int CKomPred::FindFreeRecNo() { return FreeRecords().Take(byMaster_, 0, file_, IsDeletedRecord); }

CKomPred::IdKey CKomPred::CodeKey(const KOMPRED& r) { return IdKey(r.code.view()); }

CKomPred::IdKey CKomPred::IdentificationKey(const KOMPRED& r) { return r.id; }

bool CKomPred::PrepareWrite(bool isNew, int16_t& event) {
    const int n = recNo_;
    if (isNew) {
        event = log_event::kAdded;
        byMaster_.Insert(int32_t{rec_->master}, n);
        if (!rec_->code.IsEmpty())
            byId_.Insert(CodeKey(*rec_), n);
        if (!rec_->id.IsEmpty())
            byId_.Insert(IdentificationKey(*rec_), n);
        return true;
    }
    KOMPRED stored;
    file_.ReadRecord(&stored, n);
    if (std::memcmp(&stored, rec_, sizeof stored) == 0)
        return false;
    event = log_event::kChanged;
    const bool deleted = rec_->deleted != 0;
    // Moves one text key. A deletion removes the old key even if the text did not change. Empty
    // texts have no entry, so filling in a blank code only inserts and clearing a code only
    // removes. Bit 0x10 is set where a new key goes in.
    auto moveKey = [&](bool changed, const MLib::MString<38>& oldKey, bool oldEmpty, const MLib::MString<38>& newKey,
                       bool newEmpty) {
        if (!changed && !deleted)
            return;
        if (!oldEmpty)
            byId_.Remove(oldKey, n);
        if (!deleted && !newEmpty) {
            byId_.Insert(newKey, n);
            event |= 0x10;
        }
    };
    moveKey(rec_->code.Compare(stored.code) != 0, CodeKey(stored), stored.code.IsEmpty(), CodeKey(*rec_),
            rec_->code.IsEmpty());
    moveKey(rec_->id.Compare(stored.id) != 0, IdentificationKey(stored), stored.id.IsEmpty(), IdentificationKey(*rec_),
            rec_->id.IsEmpty());
    if (deleted) {
        // Only a live record joins the free list: a second entry would give
        // the record to two partners.
        if (stored.deleted == 0) {
            byMaster_.Remove(int32_t{rec_->master}, n);
            byMaster_.Insert(0, n);
        }
        // Replaces the bits gathered so far with the deletion event; bit 0x40 may still be added
        // below.
        event = log_event::kDeleted;
    } else if (!SameAmount(rec_->charged, stored.charged) || !SameAmount(rec_->paid, stored.paid) ||
               !SameAmount(rec_->limit, stored.limit)) {
        event |= 0x20;
    }
    // The stored flags count too, so the write that switches the flag off still carries the bit.
    if ((rec_->flags & KOMPRED::kCopiedByRegisters) != 0 || (stored.flags & KOMPRED::kCopiedByRegisters) != 0)
        event |= 0x40;
    return true;
}

int CKomPred::Write() {
    const bool isNew = recNo_ <= 0;
    LockSet locks;
    AddWriteLocks(locks);
    journal_->AddWriteLocks(locks);
    if (isNew)
        recNo_ = FindFreeRecNo();
    int16_t event = 0;
    if (PrepareWrite(isNew, event))
        file_.WriteRecord(rec_, recNo_);
    // Runs whether or not the record was written: an unchanged record passes event 0, where
    // CKomMain::Write skips the call.
    journal_->Add(static_cast<int16_t>(location_.GetCompany()), 0, kTableId, recNo_, event);
    locks.UnlockAll();
    return recNo_;
}

void CKomPred::Delete() {
    rec_->deleted = 1;
    Write();
    Clear();
}

void CKomPred::WriteAt(int n) {
    recNo_ = n;
    LockSet locks;
    AddWriteLocks(locks);
    bool live = false;
    KOMPRED stored{};
    if (n <= GetRecordCount()) {
        file_.ReadRecord(&stored, n);
        live = stored.deleted == 0;
    }
    int16_t event = 0;
    if (live) {
        PrepareWrite(false, event);
        // The totals on file win over the ones brought in, so replacing a partner's data leaves
        // the running balances as they are.
        rec_->charged = stored.charged;
        rec_->paid = stored.paid;
    } else if (rec_->deleted == 0) {
        // The slot leaves the free list before the record gets its master's key; otherwise
        // FindFreeRecNo could hand out a record in use.
        byMaster_.Remove(0, n);
        PrepareWrite(true, event);
    }
    file_.WriteRecord(rec_, n);
    locks.UnlockAll();
}

int32_t CKomPred::GetMasterOf(int32_t n) {
    if (n < 1 || n > GetRecordCount())
        return 0;
    KOMPRED r;
    file_.ReadRecord(&r, n);
    return r.deleted != 0 ? 0 : r.master;
}

// Asks the file, not the record in memory, where the deleted flag may be set but not yet written.
// CKomitent::Write relies on that difference.
bool CKomPred::IsStoredLive(int32_t n) {
    if (n < 1 || n > GetRecordCount())
        return false;
    KOMPRED r;
    file_.ReadRecord(&r, n);
    return r.deleted == 0;
}

int32_t CKomPred::FindById(const IdKey& key) { return byId_.Find(key); }

// Key 0 holds the free records, so a lookup of master 0 would return a deleted record as a
// partner's.
int32_t CKomPred::FindByMaster(int32_t master) { return master == 0 ? 0 : byMaster_.Find(master); }

// ---- CKomitent ------------------------------------------------------------

CKomitent::CKomitent(const DataLocation& location)
    : CTwoPartSet(location, &rec_), master_(location, &rec_.master, &log_), company_(location, &rec_.company, &log_),
      log_(location) {
    location_.SetNeedsPremises(0);
    Clear();
}

CKomitent::~CKomitent() = default;

std::unique_ptr<unsigned char[]> CKomitent::NewRecord() { return std::make_unique<unsigned char[]>(sizeof(KOMREC)); }

std::unique_ptr<unsigned char[]> CKomitent::CopyRecord() { return HeapCopy(rec_); }

void CKomitent::Clear() {
    master_.Clear();
    company_.Clear();
}

void CKomitent::AddReadLocks(LockSet& locks) {
    master_.AddReadLocks(locks);
    company_.AddReadLocks(locks);
    log_.AddReadLocks(locks);
}

// One set covers both record files, their indexes and the journal, so other processes do not see a
// Write half done.
void CKomitent::AddWriteLocks(LockSet& locks) {
    master_.AddWriteLocks(locks);
    company_.AddWriteLocks(locks);
    log_.AddWriteLocks(locks);
}

void CKomitent::GoToMaster(int32_t n) {
    master_.GoTo(n);
    company_.GoTo(company_.FindByMaster(n));
}

// The company record is loaded first because it supplies the master's number.
void CKomitent::GoToCompanyRecord(int32_t n) {
    company_.GoTo(n);
    master_.GoTo(rec_.company.master);
}

// Stores both halves in the order their link needs. For a new partner the master is written first
// to get a number, say 12, with count 0. The count is then raised, company.master becomes 12, the
// company record is written, and the second master write stores count 1. That last write changes
// the count alone, so it adds no journal entry.
int CKomitent::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    const int m = master_.GetRecNo();
    const int p = company_.GetRecNo();
    const bool masterDeleted = m > 0 && rec_.master.deleted != 0;
    if (!masterDeleted && m <= 0)
        master_.Write();
    // A new company record adds one use. A deleted one takes one away only while it is still live
    // on file, so repeating the deletion does not lower the count twice.
    if (p <= 0)
        master_.AdjustCompanyCount(true);
    else if (rec_.company.deleted != 0 && company_.IsStoredLive(p))
        master_.AdjustCompanyCount(false);
    rec_.company.master = master_.GetRecNo();
    // No new company record is created under a master that is being deleted.
    if (!(masterDeleted && p <= 0))
        company_.Write();
    master_.Write();
    locks.UnlockAll();
    return company_.GetRecNo();
}

// Loads the partner itself, so unsaved edits of the record held before are lost. An amount of 100
// adds 100 to charged for kind -1, and takes 100 from charged for kind -995 or from paid for kind
// 7. The negative amount with the same kind undoes a booking.
void CKomitent::AddToBalance(int32_t companyRecord, double amount, int16_t kind) {
    if (companyRecord == 0)
        return;
    GoToCompanyRecord(companyRecord);
    if (kind == 7 || kind == -995)
        amount = -amount;
    if (kind < 0)
        rec_.company.charged += amount;
    else
        rec_.company.paid += amount;
    Write();
}

// Fills the caller's buffer and leaves the current record alone. The two halves are blanked
// separately, so a live master without a company record still comes back.
int32_t CKomitent::ReadByMaster(KOMREC& buffer, int32_t n) {
    if (n < 1 || n > master_.GetRecordCount()) {
        buffer = {};
        return 0;
    }
    master_.FileRef().ReadRecord(&buffer.master, n);
    if (buffer.master.deleted != 0)
        buffer.master = {};
    const int32_t c = company_.FindByMaster(n);
    if (c != 0)
        company_.FileRef().ReadRecord(&buffer.company, c);
    if (c == 0 || buffer.company.deleted != 0)
        buffer.company = {};
    return c;
}

int32_t CKomitent::ReadByCompanyRecord(KOMREC& buffer, int32_t n) {
    if (n < 1 || n > company_.GetRecordCount()) {
        buffer = {};
        return 0;
    }
    company_.FileRef().ReadRecord(&buffer.company, n);
    if (buffer.company.deleted != 0) {
        buffer = {};
        return 0;
    }
    const int32_t m = buffer.company.master;
    if (m > 0)
        master_.FileRef().ReadRecord(&buffer.master, m);
    return m;
}

// The read locks cover the whole scan, so lookups and records agree. The list is rebuilt in place,
// which ends the validity of item references from an earlier call.
std::vector<KOMITEM>& CKomitent::LoadList(const KomFilter& filter) {
    LockSet locks;
    AddReadLocks(locks);
    const int n = master_.GetRecordCount();
    list_.clear();
    list_.reserve(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) {
        KOMITENT stored;
        master_.FileRef().ReadRecord(&stored, i);
        if (stored.deleted != 0)
            continue;
        KOMITEM item;
        const int32_t c = ReadByMaster(item.rec, i);
        if (c == 0) {
            if (filter.withoutCompany == 0)
                continue;
        } else {
            // Flags of 0 pass whatever the mask. With mask 4, flags 6 pass because 6 & 4 is 4,
            // while flags 2 are left out.
            const int f = item.rec.company.flags;
            if (f != 0 && (f & filter.flagMask) == 0)
                continue;
            if (filter.group != 0 && filter.group != item.rec.company.group)
                continue;
        }
        item.master = i;
        item.company = c;
        list_.push_back(item);
    }
    locks.UnlockAll();
    return list_;
}

// With three items, 4 appends a blank one and 5 fails in at(). Appending may move the items, so
// references taken earlier must not be used afterwards.
KOMITEM& CKomitent::GetItem(int32_t i) {
    if (i >= 1 && static_cast<size_t>(i) == list_.size() + 1)
        list_.emplace_back();
    if (i < 1)
        throw std::out_of_range("partner list item");
    return list_.at(static_cast<size_t>(i - 1));
}

// Rebuilds the shared list as a side effect and returns the first match in order of master record
// number.
int32_t CKomitent::FindCompanyRecordByNumber(int32_t number) {
    for (const KOMITEM& item : LoadList({0, 4, 0}))
        if (item.rec.company.number == number)
            return item.company;
    return 0;
}

void CKomitent::GoToById(const CKomPred::IdKey& key) { GoToCompanyRecord(company_.FindById(key)); }

// Each record goes through the full Write, so keys, master counts and journal follow. A file error
// ends the loop, and deletions made before it are not undone here.
int CKomitent::DeleteAllCompanyRecords() {
    try {
        LockSet locks;
        AddWriteLocks(locks);
        const int count = company_.GetRecordCount();
        for (int i = 1; i <= count; ++i) {
            GoToCompanyRecord(i);
            company_.MarkDeleted();
            Write();
        }
        locks.UnlockAll();
        return 1;
    } catch (const MLib::FileError& e) {
        e.ReportError();
        return 0;
    }
}

// Loads the partner, replacing the current record. The default name and the full name filled in
// below change the record in memory, not the file.
void CKomitent::BuildBuyerText(std::u16string& out, int32_t companyRecord) {
    GoToCompanyRecord(companyRecord);
    KOMITENT& m = rec_.master;
    if (master_.GetRecNo() == 0)
        m.name = "Nepoznat kupac";
    char number[16];
    std::snprintf(number, sizeof number, "%d|", master_.GetRecNo());
    out += MLib::Cp1250ToUtf16(number);
    auto add = [&out](std::string_view text, const char16_t* after) {
        out += MLib::Cp1250ToUtf16(text);
        out += after;
    };
    add(m.name.view(), u"|");
    add(m.address1.view(), u"|");
    add(m.address2.view(), u"|");
    add(m.postalNo.view(), u"|");
    add(m.place.view(), u"|");
    out += u"Rn. ";
    add(m.account.view(), u"|");
    out += u"PIB ";
    add(m.taxNo.view(), u"|");
    add(m.vatNo.view(), u"|");
    add(m.phone1.view(), u"|");
    add(m.phone2.view(), u"|");
    add(m.phone3.view(), u"|");
    add(m.fax.view(), u"|");
    add(m.email.view(), u"|");
    add(m.web.view(), u"|");
    if (m.fullName1.IsEmpty())
        m.fullName1 = m.name.view();
    add(m.fullName1.view(), u"|");
    add(m.fullName2.view(), u"");
}

// The name "ABC  " with place "Nis" gives "ABC, Nis", which a maxLength of 5 cuts to "ABC, ". A
// negative limit gives an empty text.
void CKomitent::GetShortText(std::u16string& out, int32_t maxLength) {
    std::u16string text = rec_.master.name.ToUtf16();
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t' || text.back() == u'\r' ||
                             text.back() == u'\n'))
        text.pop_back();
    text += u", ";
    text += rec_.master.place.ToUtf16();
    const int32_t keep = std::min<int32_t>(std::max<int32_t>(maxLength, 0), 60);
    out = text.substr(0, static_cast<size_t>(keep));
}

// The captions follow the field order of BuildBuyerText, from record number to second full name,
// so the two must change together.
const char16_t* CKomitent::GetCaption(int32_t i) {
    static const char16_t* const kCaptions[kCaptionCount] = {
        u"Šifra komitenta",   u"Komit. naziv",       u"Komit. adresa1",    u"Komit. adresa2",
        u"Komit. br. pošte",  u"Komit. mesto",       u"Komit. tekući rn.", u"Komit. PIB",
        u"Komit. PDV broj",   u"Komit. telefon 1",   u"Komit. telefon 2",  u"Komit. telefon 3",
        u"Komit. fax",        u"Komit. email",       u"Komit. web",        u"Komit. puni naziv1",
        u"Komit. puni naziv2",
    };
    if (i < 0 || i >= kCaptionCount)
        throw std::out_of_range("partner caption");
    return kCaptions[i];
}

// Works out from the records which keys each index ought to hold and compares. Deleted records
// belong under key 0 in the free list and the index by master, and nowhere in the text index.
std::string CKomitent::CheckIndexes() {
    MLib::MFileRef& masters = master_.FileRef();
    MLib::MFileRef& companies = company_.FileRef();
    auto deleted = [](const char* r) { return DeletedFlag(r) != 0; };
    auto company = [](const char* r) {
        KOMPRED c;
        std::memcpy(&c, r, sizeof c);
        return c;
    };
    std::string out;
    out += master_.FreeList()
               .Check(masters.GetRecordCount(),
                      KeysOfRecords<int>(masters, deleted, [](const char*, std::vector<int>&) {}, {0}))
               .Text();
    out += company_.ByMaster()
               .Check(companies.GetRecordCount(),
                      KeysOfRecords<int>(
                          companies, deleted,
                          [&](const char* r, std::vector<int>& keys) { keys.push_back(int32_t{company(r).master}); }, {0}))
               .Text();
    out += company_.ById()
               .Check(companies.GetRecordCount(),
                      KeysOfRecords<CKomPred::IdKey>(companies, deleted,
                                                     [&](const char* r, std::vector<CKomPred::IdKey>& keys) {
                                                         // Mirrors PrepareWrite: a live record has up to two
                                                         // text keys, and empty texts have none.
                                                         const KOMPRED c = company(r);
                                                         if (!c.code.IsEmpty())
                                                             keys.push_back(CKomPred::CodeKey(c));
                                                         if (!c.id.IsEmpty())
                                                             keys.push_back(CKomPred::IdentificationKey(c));
                                                     }))
               .Text();
    return out;
}
