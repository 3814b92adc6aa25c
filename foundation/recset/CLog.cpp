/*
 * Appends entries to the change journal and collects them again by company, table, event or time.
 * Both ways of adding end in Append, which relies on a write lock the caller already holds,
 * whereas the queries take and release their own read lock. Every query fills the same cache and
 * returns a reference to it, so the next one changes the result a caller still holds.
 */
#include "foundation/recset/CLog.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "foundation/recset/AcctContext.h"
#include "platform/sys/clock.h"

namespace {

LoggedInUserProvider& Provider() {
    static LoggedInUserProvider provider;
    return provider;
}

// What the unique test compares: company, premises, table, record, event.
struct ChangeKey {
    uint64_t head;  // company, premises, table, event
    int32_t record;
    bool operator==(const ChangeKey&) const = default;
};
struct ChangeKeyHash {
    size_t operator()(const ChangeKey& k) const {
        // The record goes in unsigned, as a negative one would otherwise spread its sign over the
        // upper half. Equal hashes do no harm, because the set still compares both fields.
        return std::hash<uint64_t>()(k.head * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.record));
    }
};
// Each field passes through uint16_t so that a negative value cannot spill into its neighbours.
// Company 1, premises 2, table 5 and event 4 give 0x0001000200050004.
ChangeKey KeyOf(const LOG& e) {
    return {static_cast<uint64_t>(static_cast<uint16_t>(e.company)) << 48 |
                static_cast<uint64_t>(static_cast<uint16_t>(e.premises)) << 32 |
                static_cast<uint64_t>(static_cast<uint16_t>(e.table)) << 16 | static_cast<uint16_t>(e.event),
            e.record};
}

// "now" as a journal time: the low 32 bits, 0 when they are negative.
int32_t JournalNow() {
    // From 2147483648 seconds on, the low half reads as negative and the entry gets time 0.
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(sys::nowSeconds()));
    return t < 0 ? 0 : t;
}

int JournalSwitch() {
    const AcctContext* context = GetAcctContext();
    return context ? context->GetJournalSwitch() : 0;
}

}  // namespace

LoggedInUserProvider setLoggedInUserProvider(LoggedInUserProvider provider) {
    LoggedInUserProvider old = std::move(Provider());
    Provider() = std::move(provider);
    return old;
}

// The first call fetches the installed function and the second runs it; running an empty one would
// throw.
int32_t LoggedInUserForJournal() { return Provider() ? Provider()() : 0; }

CLog::CLog(const DataLocation& location) : RecSetT<LOG>(kTableId, location) {
    OpenFile(kFileName, false);
    SetSearch(kSearchOff, 0);  // entries are only appended
}

CLog::~CLog() = default;

bool CLog::IsWriteLocked() const { return file_.IsOpen() && file_.File()->GetLockLevel() > 0; }

void CLog::Add(int16_t company, int16_t premises, int16_t table, int32_t record, int16_t event, int32_t user,
               int32_t time) {
    if (event == 0)
        return;
    // With no context installed the switch reads as 0 too, so only table 5 is journaled then.
    if (JournalSwitch() == 0 && table != kAlwaysJournaledTable)
        return;
    rec_ = LOG{company, premises, table, record, event, user ? user : LoggedInUserForJournal(),
               time ? time : JournalNow()};
    Append();
}

// Neither the journaling switch nor the defaults for user and time apply here: a 0 in those fields
// is written as 0.
void CLog::AddEntry(const LOG& entry) {
    if (entry.event == 0)
        return;
    rec_ = entry;
    Append();
}

void CLog::Append() {
    // Another process appends too: only under the update's lock is the count
    // it appends after the true one.
    assert(IsWriteLocked() && "Log.dat must be write-locked by the caller's lock set");
    recNo_ = 0;
    Write();  // the search is off: record count + 1
}

template <class Keep>
std::vector<LogChange>& CLog::Collect(int32_t first, bool unique, Keep keep) {
    std::unordered_set<ChangeKey, ChangeKeyHash> seen;
    // Results kept from an earlier query count as seen, which is how an appending query avoids
    // repeating them.
    if (unique)
        for (const LogChange& c : cache_)
            seen.insert(KeyOf(c.record));
    // Taken once, so entries appended later are left to a later query.
    const int32_t count = file_.GetRecordCount();
    if (first > count)
        return cache_;
    LockSet locks;
    AddReadLocks(locks);
    LOG e;
    for (int32_t r = first; r <= count; ++r) {
        file_.ReadRecord(&e, r);
        if (!keep(e))
            continue;
        // Tested after keep, so a rejected entry never hides an accepted one. The earliest wins:
        // the same change at records 7 and 12 is returned with number 7 only.
        if (unique && !seen.insert(KeyOf(e)).second)
            continue;
        cache_.push_back({e, r});
    }
    locks.UnlockAll();
    return cache_;
}

std::vector<LogChange>& CLog::CollectChanges(int company, int32_t first, bool unique) {
    cache_.clear();
    return Collect(std::max(first, int32_t{1}), unique, [company](const LOG& e) { return e.company == company; });
}

std::vector<LogChange>& CLog::CollectFiltered(int company, int premises, int table, int eventMask, int32_t from,
                                              int32_t to, bool unique, bool append) {
    if (!append)
        cache_.clear();
    // Entries with premises 0 pass for whichever premises is asked. Mask 6 takes changed (2) and
    // added (4) entries but not those with only the deleted bit (8).
    return Collect(1, unique, [=](const LOG& e) {
        return e.company == company && (e.premises == 0 || e.premises == premises) && e.table == table &&
               (eventMask == -1 || (eventMask & e.event) != 0) && e.time >= from && e.time <= to;
    });
}

void CLog::AddReadLocks(LockSet& locks) {
    if (file_.IsOpen())
        locks.AddRead(file_);
}

void CLog::AddWriteLocks(LockSet& locks) {
    if (file_.IsOpen())
        locks.AddWrite(file_);
}

const ColumnSet& CLog::Columns() {
    // Static like the set below, which is given a pointer to this list and so needs it to live as
    // long.
    static const std::vector<RecSetColumn> columns = {
        {u"Pred", 64, 2, u"Broj preduzeća"}, {u"Obj", 40, 2, u"Broj objekta"}, {u"Type", 1, 2, u"Tip promene"},
        {u"Rec", 1, 4, u"Broj zapisa"},      {u"Evenet", 1, 2, u"Događaj"},     {u"User", 1, 4, u"Korisnik"},
        {u"Vreme", 5, 4, u"Datum i vreme"},
    };
    static const ColumnSet set(1, &columns);
    return set;
}
