/*
 * Keeps the master goods file in step with its three indexes, by code, by start of name and by
 * base article, and with the usage counts of the tax set. UpdateIndexes compares the buffer rec_
 * with the stored record to see which keys move, so it has to run while the file still holds the
 * old bytes. Deleted records stay in the file, listed in the code index under "0", where
 * FindFreeRecNo looks for one to reuse. Reindex first corrects the records and then rebuilds the
 * indexes from them.
 */
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Reindex.h"
#include "accounting_db/GoodsRecordBytes.h"
#include "accounting_db/CRobaSet.h"
#include "foundation/mlib/Collation.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

namespace {

constexpr int kFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
const MLib::MString<15> kFreeCode("0");

// Not unique: "Chocolate milk" and "Chocolate dark" both give "Chocola", so whoever searches by
// this key must still compare the full names in the records.
MLib::MString<8> NameKey(const MLib::MString<31>& name) {
    MLib::MString<8> key;
    key = name.view().substr(0, 7);
    return key;
}

bool SameText(std::string_view a, std::string_view b) { return MLib::CollateCompareNoCase(a, b) == 0; }

bool IsFreeCode(const MLib::MString<15>& code) { return code.view() == "0"; }

ROBA MasterOf(const char* record) {
    ROBA r;
    std::memcpy(&r, record, sizeof r);
    return r;
}

// The keys of a live master record, as a reindexing files them.
void CodeKeys(const char* record, std::vector<MLib::MString<15>>& keys) { keys.push_back(MasterOf(record).code); }
void NameKeys(const char* record, std::vector<MLib::MString<8>>& keys) {
    keys.push_back(NameKey(MasterOf(record).name));
}
void PackageKeys(const char* record, std::vector<int>& keys) {
    // An article without a base has 0 here and gets no entry, just as UpdateIndexes files none for
    // it.
    const int base = MasterOf(record).baseArticle;
    if (base != 0)
        keys.push_back(base);
}

}  // namespace

CRobaSetMain::CRobaSetMain(const DataLocation& location, ROBA* buffer, CLog* log)
    : CGoodsPart(location, buffer), taxes(location), rec_(buffer), log_(log) {
    const char16_t* folder = location.GetYearFolder().Text().c_str();
    file_.Open(folder, u"Roba.dat", sizeof(ROBA), kFlags, 0);
    codeIdx_.Open(folder, u"Roba.idx");
    nameIdx_.Open(folder, u"Robanz.idx");
    pkIdx_.Open(folder, u"Robapk.idx");
}

CRobaSetMain::~CRobaSetMain() = default;

void CRobaSetMain::ClearRecord(ROBA& r) {
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    r.code = "0";
    r.packageCount = 1.0f;
}

std::unique_ptr<unsigned char[]> CRobaSetMain::NewRecord() {
    auto out = std::make_unique<unsigned char[]>(sizeof(ROBA));
    ROBA r;
    ClearRecord(r);
    // A new record starts with an empty code, not the "0" of a cleared one, because "0" is the key
    // of the deleted records.
    r.code = "";
    std::memcpy(out.get(), &r, sizeof r);
    return out;
}

std::unique_ptr<unsigned char[]> CRobaSetMain::CopyRecord() { return goods_bytes::CopyOf(*rec_); }

bool CRobaSetMain::IsEmptyRecord(const void* record) { return goods_bytes::DeletedFlagSet(record); }

void CRobaSetMain::Clear() {
    ClearRecord(*rec_);
    ClearRecNo();
}

void CRobaSetMain::GoTo(int n) {
    if (n <= 0) {
        Clear();
        return;
    }
    ReadRecord(rec_, n);
    recNo_ = n;
}

int CRobaSetMain::ReadRecord(void* buffer, int n) {
    if (n <= 0)
        return 0;
    ROBA r;
    file_.ReadRecord(&r, n);
    // A package takes the 12 bytes from tax up to packageCount from its base article and keeps its
    // own package count. The base is read straight from the file, so this goes one level deep. The
    // result can differ from the stored bytes, which is why comparisons elsewhere read through
    // file_ and not through this method. A base number outside the file is ignored.
    if (r.baseArticle >= 1 && r.baseArticle <= GetRecordCount()) {
        ROBA base;
        file_.ReadRecord(&base, r.baseArticle);
        std::memcpy(reinterpret_cast<char*>(&r) + offsetof(ROBA, tax),
                    reinterpret_cast<const char*>(&base) + offsetof(ROBA, tax), offsetof(ROBA, packageCount) - offsetof(ROBA, tax));
    }
    std::memcpy(buffer, &r, sizeof r);
    return n;
}

void CRobaSetMain::AddReadLocks(LockSet& locks) {
    taxes.AddReadLocks(locks);
    CMySet::AddReadLocks(locks);
    locks.AddRead(codeIdx_.Handle());
    locks.AddRead(nameIdx_.Handle());
    locks.AddRead(pkIdx_.Handle());
}

void CRobaSetMain::AddWriteLocks(LockSet& locks) {
    taxes.AddWriteLocks(locks);
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(codeIdx_.Handle());
    locks.AddWrite(nameIdx_.Handle());
    locks.AddWrite(pkIdx_.Handle());
    // Comes last because settling works on the record file and on the three indexes added above.
    freeRecords_.Settled(SettleKeylessRecords());
}

// A master record is written back before the premises records that name
// it, so one its writer left without keys is named by none and is taken
// back (its tax's use count, written back first, stays one high).
KeylessRecords::Outcome CRobaSetMain::SettleKeylessRecords() {
    KeylessRecords records;
    records.Index<MLib::MString<15>>(codeIdx_, CodeKeys, {kFreeCode})
        .Index<MLib::MString<8>>(nameIdx_, NameKeys)
        .Index<int>(pkIdx_, PackageKeys);
    return records.Settle(file_, goods_bytes::IsDeletedRecord, goods_bytes::MarkDeleted);
}

int CRobaSetMain::FindFreeRecNo() {
    return freeRecords_.Take(codeIdx_, kFreeCode, file_, goods_bytes::IsDeletedRecord);
}

// A live record coded "0" would be listed among the deleted ones and could be handed out for
// reuse. The one exception is a record already stored that way and not altered by a single byte,
// since saving it changes nothing.
bool CRobaSetMain::RefusesReservedCode() {
    if (rec_->deleted != 0 || !IsFreeCode(rec_->code))
        return false;
    if (recNo_ <= 0 || recNo_ > GetRecordCount())
        return true;
    ROBA stored;
    file_.ReadRecord(&stored, recNo_);
    return std::memcmp(&stored, rec_, sizeof stored) != 0;
}

int CRobaSetMain::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    const int16_t event = Store();
    if (event != 0)
        log_->Add(static_cast<int16_t>(location_.GetCompany()), 0, kTableId, recNo_, event);
    locks.UnlockAll();
    return recNo_;
}

// A record that was already deleted is listed under "0" and counts for no
// tax: only a live stored record gives up its keys and its tax usage, so a
// deleted record written again is never listed free twice.
bool CRobaSetMain::UpdateIndexes(bool isNew, int16_t& event) {
    const int n = recNo_;
    ROBA& cur = *rec_;
    const bool live = cur.deleted == 0;
    if (isNew) {
        event = log_event::kAdded;
        // A new record that is already marked deleted goes straight onto the free list, without a
        // name key, package key or tax usage.
        codeIdx_.Insert(live ? cur.code : kFreeCode, n);
        if (live) {
            nameIdx_.Insert(NameKey(cur.name), n);
            if (cur.baseArticle != 0)
                pkIdx_.Insert(int{cur.baseArticle}, n);
            taxes.AdjustUsage(cur.tax, true);
        }
        return true;
    }
    ROBA stored;
    file_.ReadRecord(&stored, n);
    // Identical bytes mean no key can have moved; event is left as the caller set it.
    if (std::memcmp(&stored, &cur, sizeof stored) == 0)
        return false;
    const bool wasLive = stored.deleted == 0;
    event = log_event::kChanged;
    if (!live && !wasLive) {
        event = log_event::kDeleted;
        return true;
    }
    // The comparison ignores case, so "ab1" changed to "AB1" leaves the index entry alone, though
    // the record still counts as changed.
    const bool codeChanged = !SameText(stored.code.Field(), cur.code.Field());
    // Going from live to deleted swaps the article's code for "0", and reviving a record does the
    // reverse. Removal uses the stored code, as that is the key the entry was filed under.
    if (live != wasLive || codeChanged) {
        codeIdx_.Remove(wasLive ? stored.code : kFreeCode, n);
        codeIdx_.Insert(live ? cur.code : kFreeCode, n);
        if (live)
            event |= 0x80;
    }
    // The whole name is compared, not just the key, so a change after the seventh character still
    // sets 0x10; the same key is then removed and inserted again.
    if (live != wasLive || !SameText(stored.name.Field(), cur.name.Field())) {
        if (wasLive)
            nameIdx_.Remove(NameKey(stored.name), n);
        if (live) {
            nameIdx_.Insert(NameKey(cur.name), n);
            event |= 0x10;
        }
    }
    if (live != wasLive || stored.baseArticle != cur.baseArticle) {
        if (wasLive && stored.baseArticle != 0)
            pkIdx_.Remove(int{stored.baseArticle}, n);
        if (live && cur.baseArticle != 0)
            pkIdx_.Insert(int{cur.baseArticle}, n);
    }
    // The old tax gives up its use before the new one gains it. A live record with a new name and
    // a new tax ends with 0x10 and 0x40 on top of kChanged.
    if (live != wasLive || stored.tax != cur.tax) {
        if (wasLive)
            taxes.AdjustUsage(stored.tax, false);
        if (live) {
            taxes.AdjustUsage(cur.tax, true);
            event |= 0x40;
        }
    }
    if (!SameText(stored.unit.Field(), cur.unit.Field()))
        event |= 0x20;
    // Replaces the bits collected above, so a deletion is reported as just that, even if the unit
    // changed as well.
    if (!live)
        event = log_event::kDeleted;
    return true;
}

void CRobaSetMain::CheckStorable() {
    if (RefusesReservedCode())
        throw ReservedGoodsCodeError();
}

// "0" has entries in the index, but they are deleted records, so it must not be looked up as an
// article.
int CRobaSetMain::FindCode(const MLib::MString<15>& code) {
    if (IsFreeCode(code))
        return 0;
    return codeIdx_.Find(code);
}

// Gives the lowest unused number: with 1, 2 and 4 taken it returns "3". Nothing is reserved, so a
// second call before the record is written returns the same code.
MLib::MString<15> CRobaSetMain::NewFreeCode() {
    for (long k = 1;; ++k) {
        MLib::MString<15> code(std::to_string(k));
        if (codeIdx_.Find(code) == 0)
            return code;
    }
}

// Names count as equal when their first 29 characters match without regard to case. The walk
// starts at the seven-character key and ends at the first greater one, so only records sharing the
// key are read.
bool CRobaSetMain::IsNameUnique() {
    const MLib::MString<8> key = NameKey(rec_->name);
    const std::string_view mine = rec_->name.Field().substr(0, 29);
    nameIdx_.BeginWalk(key);
    while (auto e = nameIdx_.NextEntry()) {
        if (e->record == 0 || MLib::CollateCompareNoCase(e->key.Field(), key.Field()) > 0)
            break;
        // The current record is in the index too and would otherwise clash with itself.
        if (e->record == recNo_)
            continue;
        ROBA other;
        file_.ReadRecord(&other, e->record);
        if (other.deleted == 0 && MLib::CollateCompareNoCase(other.name.Field().substr(0, 29), mine) == 0)
            return false;
    }
    return true;
}

// Runs of spaces shrink to one and trailing spaces go, but a single leading space stays: "  Red
// wine " becomes " Red wine".
void CRobaSetMain::NormalizeName() {
    std::string out;
    for (char c : rec_->name.view()) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    rec_->name = std::string_view(out);
}

// The reference is to a member that the next call overwrites, so a caller that needs the list
// longer has to copy it.
const std::vector<int>& CRobaSetMain::GetPackages(int base) {
    packages_ = pkIdx_.RecordsOf(base);
    return packages_;
}

// The side files lie in a folder next to the year folder: "/data/firm/y1/" with code "15" and
// ".dsc" gives "/data/firm/Robaex/15.dsc". An empty code, or one with a slash or backslash, gives
// an empty path, which SideFileExists reports as absent.
std::u16string CRobaSetMain::SidePath(const MLib::MString<15>& code, const char16_t* ending) const {
    const std::string_view text = code.view();
    if (text.empty() || text.find_first_of("/\\") != std::string_view::npos)
        return {};
    std::u16string folder = location_.GetYearFolder().Text();
    while (!folder.empty() && folder.back() == u'/')
        folder.pop_back();
    const size_t cut = folder.rfind(u'/');
    folder = cut == std::u16string::npos ? u"." : folder.substr(0, cut);
    return folder + u"/Robaex/" + code.ToUtf16() + ending;
}

namespace {

bool SideFileExists(const std::u16string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(sys::toUtf8(path), ec);
}

}  // namespace

bool CRobaSetMain::HasDescription(const MLib::MString<15>& code, std::u16string& path) {
    const std::u16string p = SidePath(code, u".dsc");
    // The path is handed back even when the file does not exist, so a caller can learn where it
    // would be.
    path = p;
    return SideFileExists(p);
}

bool CRobaSetMain::HasDescription(std::u16string& path) { return HasDescription(rec_->code, path); }

bool CRobaSetMain::HasPicture(const MLib::MString<15>& code, std::u16string& path) {
    const std::u16string p = SidePath(code, u".jpg");
    path = p;
    return SideFileExists(p);
}

bool CRobaSetMain::HasPicture(std::u16string& path) { return HasPicture(rec_->code, path); }

std::string CRobaSetMain::ReadDescription(const MLib::MString<15>& code) {
    std::u16string path;
    if (!HasDescription(code, path))
        return {};
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (io.open(sys::toUtf8(path), sys::OpenMode::OpenExisting, fd) != 0)
        return {};
    std::string out;
    char buffer[4096];
    // Text ends at the first zero byte or at the end of the file. A read error also ends it, and
    // what was read so far is returned. The offset moves by the bytes actually read, so short
    // reads lose nothing.
    for (int64_t offset = 0;;) {
        size_t done = 0;
        if (io.pread(fd, buffer, sizeof buffer, offset, done) != 0 || done == 0)
            break;
        const std::string_view chunk(buffer, done);
        const size_t zero = chunk.find('\0');
        out.append(chunk.substr(0, zero));
        if (zero != std::string_view::npos)
            break;
        offset += static_cast<int64_t>(done);
    }
    io.close(fd);
    return out;
}

std::string CRobaSetMain::ReadDescription() { return ReadDescription(rec_->code); }

bool CRobaSetMain::Reindex(ProgressWindow* progress) {
    ProgressWindow* slot = progress;
    // The premises of the current company, each with its goods set.
    std::vector<std::unique_ptr<CRobaSet>> premises;
    if (CAcctDbContext* context = CAcctDbContext::Current()) {
        const CObjekatList& list = context->GetPremisesList();
        for (int p = 1; p <= list.GetCount(); ++p)
            premises.push_back(std::make_unique<CRobaSet>(DataLocation::WithPremises(location_, p)));
    }
    {
        LockSet locks;
        AddWriteLocks(locks);
        const int n = GetRecordCount();
        long counter = 0;
        for (int i = 1; i <= n; ++i) {
            ROBA r;
            file_.ReadRecord(&r, i);
            if (r.deleted != 0)
                continue;
            bool changed = false;
            if (IsFreeCode(r.code)) {
                MLib::MString<15> code;
                do {
                    char text[32];
                    // The index is not updated in this loop, so it does not know the codes just
                    // given out; the counter running on across records keeps them distinct. If
                    // SP0000000001 is taken, the first record gets SP0000000002 and the next
                    // starts at 3.
                    std::snprintf(text, sizeof text, "SP%010ld", ++counter);
                    code = std::string_view(text).substr(0, 14);
                } while (codeIdx_.Find(code) != 0);
                r.code = code;
                changed = true;
            }
            // Counts the premises that carry this master record, at most one for each, and
            // corrects the stored number if it differs.
            int uses = 0;
            for (auto& set : premises)
                if (set->Obj().FindByMaster(i) != 0)
                    ++uses;
            if (uses != r.useCount) {
                r.useCount = static_cast<int16_t>(uses);
                changed = true;
            }
            if (changed)
                file_.WriteRecord(&r, i);
        }
        locks.UnlockAll();
    }
    premises.clear();

    ::Reindex job(u"Roba", u"Reindeksiranje robe glavne baze");
    // The loop above changed records but no index, so the rebuild has to follow it to file the new
    // codes. Its locks are taken anew, the earlier ones having been released.
    job.Index<MLib::MString<15>>(codeIdx_, CodeKeys, {kFreeCode})
        .Index<MLib::MString<8>>(nameIdx_, NameKeys)
        .Index<int>(pkIdx_, PackageKeys);
    job.Run(file_, goods_bytes::IsDeletedRecord, [this](LockSet& l) { AddWriteLocks(l); }, progress ? &slot : nullptr);
    return true;
}
