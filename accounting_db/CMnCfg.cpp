/*
 * Holds one configuration record in memory and keeps it in step with record 1 of the shared file.
 * Loading reads that record, or creates it in an empty file, and then raises its version floors if
 * its year fits. The setters all go through Update, which changes a freshly read copy under a
 * write lock, while Save writes the memory copy as it stands. Operations open the file on demand
 * and close it only if they opened it.
 */
#include "accounting_db/CMnCfg.h"

#include <cstring>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/SilentUserException.h"
#include "platform/sys/msgbox.h"

namespace {

// Closes the file at the end of an operation that opened it.
class OpenedHere {
public:
    // opened_ is fixed before open runs, so a file the caller had already opened stays open when
    // the scope ends.
    OpenedHere(MLib::MFileRef& file, const std::function<void()>& open)
        : file_(file), opened_(!file.IsOpen()) {
        if (opened_)
            open();
    }
    ~OpenedHere() {
        if (opened_)
            file_.Close();
    }
    OpenedHere(const OpenedHere&) = delete;
    OpenedHere& operator=(const OpenedHere&) = delete;

private:
    MLib::MFileRef& file_;
    bool opened_;
};

void InitNewRecord(MNCFG& rec, int year) {
    rec = MNCFG{};
    rec.journalSwitch = 1;
    rec.businessYear = year;
    rec.priceRoundingStep = 0.01;
    const int32_t two = 2;  // stored as 32 bits over +288..+291
    std::memcpy(reinterpret_cast<char*>(&rec) + offsetof(MNCFG, amountDecimals), &two, sizeof two);
    rec.quantityDecimals = 4;
    rec.value298 = 1;
    rec.value304 = 100000.0;
}

}  // namespace

CMnCfg::CMnCfg() { rec_ = MNCFG{}; }

CMnCfg::CMnCfg(const MLib::MPath& folder, int storedYearFlag) : CMnCfg() {
    storedYear_ = storedYearFlag;
    Load(folder);
}

void CMnCfg::Open() {
    file_.Close();
    file_.Open(folder_.Text().c_str(), kFileName, kRecordSize, kOpenFlags, 0);
}

void CMnCfg::Load(const MLib::MPath& folder) {
    // Closing first makes the scope below see a closed file, so it reopens in the new folder.
    // folder_ must be set before that, because Open reads it.
    file_.Close();
    folder_ = MLib::MPath(folder.Text());
    OpenedHere scope(file_, [this] { Open(); });

    if (file_.GetRecordCount() > 0) {
        file_.ReadRecord(&rec_, 1);
        const int year = GetBusinessYear();
        // A record of 2023 under a data folder named 2024 sets the flag to 1, and Upgrade is then
        // skipped.
        storedYear_ = rec_.businessYear != year;
    } else {
        // Memory gets a blank record with journalSwitch on before the year check, which may throw;
        // the file is still unwritten at that point.
        rec_ = MNCFG{};
        rec_.journalSwitch = 1;
        const int year = GetBusinessYear();
        MNCFG fresh;
        InitNewRecord(fresh, year);
        LockSet locks;
        locks.AddWrite(file_);
        // Another register may have made the record meanwhile.
        if (file_.GetRecordCount() > 0) {
            file_.ReadRecord(&rec_, 1);
            storedYear_ = rec_.businessYear != year;
        } else {
            file_.WriteRecord(&fresh, 1);
            rec_ = fresh;
            storedYear_ = 0;
        }
        locks.UnlockAll();
    }
    // Runs after the lock is released because each step of Upgrade locks for itself; the scope
    // still holds the file open for them.
    if (storedYear_ == 0)
        Upgrade();
}

void CMnCfg::Reload() {
    OpenedHere scope(file_, [this] { Open(); });
    file_.ReadRecord(&rec_, 1);
}

// Nothing is re-read here, so fields changed on disk since the last read are replaced by this
// copy's values.
void CMnCfg::Save() {
    OpenedHere scope(file_, [this] { Open(); });
    LockSet locks;
    locks.AddWrite(file_);
    file_.WriteRecord(&rec_, 1);
    locks.UnlockAll();
}

void CMnCfg::Update(const std::function<void(MNCFG&)>& change) {
    OpenedHere scope(file_, [this] { Open(); });
    LockSet locks;
    locks.AddWrite(file_);
    // Starting from rec_ gives an empty file the memory copy instead of an uninitialised record.
    MNCFG fresh = rec_;
    if (file_.GetRecordCount() > 0)
        file_.ReadRecord(&fresh, 1);
    change(fresh);
    file_.WriteRecord(&fresh, 1);
    locks.UnlockAll();
    // Memory follows only after the write, so an exception on the way leaves rec_ as it was.
    rec_ = fresh;
}

int CMnCfg::GetBusinessYear() {
    std::u16string last;
    MLib::MPath(MLib::GetDataFolder()).SplitLast(last);
    // A folder named "2024" gives 2024; "1999" fails the range and "20245" the length, and both
    // end in the message.
    if (last.size() == 4) {
        const int year = MLib::ParseLeadingInt(last);
        if (year >= 2000 && year <= 2500)
            return year;
    }
    MsgBox(u"Greška: folder baze podataka ne predstavlja poslovnu godinu.", MB_OK | MB_ICONWARNING);
    throw MLib::SilentUserException();
}

// The outer tests on rec_ avoid locking and writing when nothing is too low. Values only rise:
// database version 2010 becomes 2017, 2020 stays.
void CMnCfg::Upgrade() {
    // Each step re-checks under the lock: another register may have raised it.
    if (rec_.databaseVersion < kLeastDatabaseVersion)
        Update([](MNCFG& r) {
            if (r.databaseVersion < kLeastDatabaseVersion)
                r.databaseVersion = kLeastDatabaseVersion;
        });
    if (rec_.secondVersion < kLeastSecondVersion)
        Update([](MNCFG& r) {
            if (r.secondVersion < kLeastSecondVersion)
                r.secondVersion = kLeastSecondVersion;
        });
    if (rec_.leastRegisterVersion < kLeastRegisterVersion)
        Update([](MNCFG& r) {
            if (r.leastRegisterVersion < kLeastRegisterVersion)
                r.leastRegisterVersion = kLeastRegisterVersion;
        });
    if (rec_.value316 < 1)
        Update([](MNCFG& r) {
            if (r.value316 < 1)
                r.value316 = 1;
        });
}

// storedYear_ is not recomputed here; it keeps the result of the last Load.
void CMnCfg::SetBusinessYear(int year) {
    Update([&](MNCFG& r) { r.businessYear = year; });
}

void CMnCfg::SetText(std::u16string_view text) {
    Update([&](MNCFG& r) { r.text = text; });
}

void CMnCfg::SetFlag258() {
    Update([](MNCFG& r) { r.flag258 = 1; });
}

void CMnCfg::SetValue260(int32_t value) {
    Update([&](MNCFG& r) { r.value260 = value; });
}

// Stores the version as given, even below the floor; a later Load with a matching year raises it
// again.
void CMnCfg::SetDatabaseVersion(uint32_t version) {
    Update([&](MNCFG& r) { r.databaseVersion = version; });
}

void CMnCfg::SetSecondVersion(uint32_t version) {
    Update([&](MNCFG& r) { r.secondVersion = version; });
}

void CMnCfg::SetLeastRegisterVersion(uint32_t version) {
    Update([&](MNCFG& r) { r.leastRegisterVersion = version; });
}

void CMnCfg::SetValue326(int32_t value) {
    Update([&](MNCFG& r) { r.value326 = value; });
}

int32_t CMnCfg::GetValue326() {
    Reload();
    return rec_.value326;
}
