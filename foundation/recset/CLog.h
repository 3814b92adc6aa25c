#pragma once
// The change journal "Log.dat" in the year folder: a header-mode record file
// of 20-byte entries, only ever appended. Tables that keep copies elsewhere
// follow it from the last journal record they have processed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/recset/DataLocation.h"
#include "platform/sys/scoped_hook.h"
#include "foundation/recset/RecordRules.h"
#include "foundation/recset/RecSetT.h"

// One entry per added, changed or deleted record.
#pragma pack(push, 1)
struct LOG {
    int16_t company;   // +0
    int16_t premises;  // +2  0 = not premises-bound
    int16_t table;     // +4  0 = blank entry
    int32_t record;    // +6
    int16_t event;     // +10 4 added, 2 changed, 8 deleted, plus table bits
    int32_t user;      // +12 users-file record number
    int32_t time;      // +16 MLib::DTime, seconds since 1970
};
#pragma pack(pop)
static_assert(sizeof(LOG) == 20);
static_assert(offsetof(LOG, premises) == 2);
static_assert(offsetof(LOG, table) == 4);
static_assert(offsetof(LOG, record) == 6);
static_assert(offsetof(LOG, event) == 10);
static_assert(offsetof(LOG, user) == 12);
static_assert(offsetof(LOG, time) == 16);

// Blank when its table id is 0; user and time do not make a change.
template <>
struct RecordRules<LOG> {
    static bool IsBlank(const LOG& r) { return r.table == 0; }
    static void MarkDeleted(LOG& r) { r.table = 0; }
    static bool Same(const LOG& a, const LOG& b) { return std::memcmp(&a, &b, offsetof(LOG, user)) == 0; }
    static void SetEmpty(LOG& r) { r = LOG{}; }
};

namespace log_event {
constexpr int16_t kChanged = 2;
constexpr int16_t kAdded = 4;
constexpr int16_t kDeleted = 8;
}  // namespace log_event

// The user a journal entry names when its caller gives none: the application
// installs the logged-in user's record number; with none installed it is 0.
using LoggedInUserProvider = std::function<int32_t()>;
LoggedInUserProvider setLoggedInUserProvider(LoggedInUserProvider provider);
using ScopedLoggedInUserProvider = sys::ScopedHook<LoggedInUserProvider, &setLoggedInUserProvider>;
int32_t LoggedInUserForJournal();

// A query result: the entry and its journal record number.
using LogChange = RecSetT<LOG>::CacheEntry;
static_assert(sizeof(LogChange) == 24);

class CLog : public RecSetT<LOG> {
public:
    static constexpr int16_t kTableId = 43;
    static constexpr int kRecordSize = 20;
    static constexpr char16_t kFileName[] = u"Log.dat";
    // Table journaled also while the company's journaling switch is off.
    static constexpr int16_t kAlwaysJournaledTable = 5;

    // Opens "Log.dat" in the location's year folder.
    explicit CLog(const DataLocation& location);
    ~CLog() override;

    // Appends one entry. Event 0 writes nothing, nor does a table other than
    // 5 while the journaling switch is off. User 0 is the logged-in user,
    // time 0 is now. Takes no lock: the caller's update holds "Log.dat".
    void Add(int16_t company, int16_t premises, int16_t table, int32_t record, int16_t event,
             int32_t user = 0, int32_t time = 0);
    // Appends a prepared entry when its event is nonzero.
    void AddEntry(const LOG& entry);

    // The entries of the company from journal record first (below 1: from 1)
    // to the end, in journal order. Unique: an entry equal to one already
    // collected in company, premises, table, record and event is left out.
    std::vector<LogChange>& CollectChanges(int company, int32_t first, bool unique);
    // Entries of the company with premises 0 or the given one, the table,
    // an event sharing a bit with the mask (-1: any) and a time within
    // from..to inclusive. Append keeps earlier results, which count as
    // collected for the unique test.
    std::vector<LogChange>& CollectFiltered(int company, int premises, int table, int eventMask, int32_t from,
                                            int32_t to, bool unique, bool append);

    // Nothing when the file is not open.
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    const char16_t* GetShortName() const override { return u"Žurnal"; }
    const char16_t* GetLongName() const override { return u"Žurnal"; }
    const ColumnSet& GetColumns() const override { return Columns(); }
    // The seven columns of a journal entry, for any table over "Log.dat" records.
    static const ColumnSet& Columns();

    void ReadEntry(LOG& entry, int32_t n) { file_.ReadRecord(&entry, n); }
    const LOG& Current() const { return rec_; }
    // True while some lock set holds the journal write-locked.
    bool IsWriteLocked() const;

private:
    void Append();
    // Appends to the cache the entries from first to the end that keep
    // accepts, read under the journal's read lock. Unique leaves out an entry
    // equal to one the cache already holds.
    template <class Keep>
    std::vector<LogChange>& Collect(int32_t first, bool unique, Keep keep);
};
