/*
 * Each getter reads the record afresh, so it answers with what another process last wrote. Each
 * setter goes through Update, which locks, reads, changes and writes the whole record back.
 * lockHeld_ says whether locks_ holds the file, and the two must stay in step on every way out,
 * exceptions included.
 */
#include "accounting_db/CTvcCom.h"

#include <algorithm>
#include <cstring>

#include "foundation/mlib/NumberedName.h"
#include "platform/sys/clock.h"
#include "platform/sys/prompts.h"

namespace {

bool IsRegister(int n) { return n >= 1 && n <= CTvcCom::kMaxRegister; }

}  // namespace

CTvcCom::CTvcCom(const DataLocation& location) : CMySet(location, &record_) {
    file_.Open(location.GetCompanyFolder().Text().c_str(), MLib::MakeNumberedName(kFileName, location.GetPremises()),
               sizeof(TVCCOM), MLib::MFile::kShared, 0);
    Clear();
}

CTvcCom::~CTvcCom() noexcept {
    // Every setter ends its own lock; one left here wrote nothing to keep.
    locks_.AbandonAll();
}

std::unique_ptr<unsigned char[]> CTvcCom::NewRecord() {
    return std::make_unique<unsigned char[]>(sizeof(TVCCOM));  // zeroed, all 940 bytes
}

std::unique_ptr<unsigned char[]> CTvcCom::CopyRecord() {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(TVCCOM));
    std::memcpy(copy.get(), &record_, sizeof record_);
    return copy;
}

void CTvcCom::Clear() {
    std::memset(&record_, 0, sizeof record_);
    recNo_ = 0;
}

// A plain read first gives up a lock left by a locked read whose write did not follow. A second
// locked read keeps the lock it has instead of adding it again.
void CTvcCom::ReadRecord(bool lock) {
    if (!lock && lockHeld_) {
        locks_.AbandonAll();
        lockHeld_ = false;
    }
    if (lock && !lockHeld_) {
        locks_.AddWrite(file_);
        lockHeld_ = true;
    }
    try {
        if (GetRecordCount() >= 1) {
            file_.ReadRecord(&record_, 1);
            recNo_ = 1;
        } else {
            Clear();
        }
    } catch (...) {
        locks_.AbandonAll();
        lockHeld_ = false;
        throw;
    }
}

void CTvcCom::WriteRecord() {
    try {
        // Without a locked read before it, the write takes the lock itself, but record_ may then
        // be older than the file and replaces all of it.
        if (!lockHeld_) {
            locks_.AddWrite(file_);
            lockHeld_ = true;
        }
        file_.WriteRecord(&record_, 1);
        recNo_ = 1;
        lockHeld_ = false;
        locks_.UnlockAll();
    } catch (...) {
        lockHeld_ = false;
        locks_.AbandonAll();
        throw;
    }
}

template <class Change>
void CTvcCom::Update(Change change) {
    // The fresh read under the lock keeps the fields the change does not touch: a register flag
    // toggled just before a stop flag is set survives.
    ReadRecord(true);
    change(record_);
    WriteRecord();
}

int CTvcCom::GetStopFlag() {
    ReadRecord(false);
    return record_.stopFlag;
}

void CTvcCom::SetStopFlag(int value) {
    Update([value](TVCCOM& r) {
        // Clearing the flag leaves stopTime at the last stop. The wait below comes after Update
        // has released the lock, so it does not hold up other setters.
        r.stopFlag = value;
        if (value != 0)
            r.stopTime = sys::nowSeconds();
    });
    if (value != 0)
        sys::sleepMs(kStopWaitMs);
}

int CTvcCom::GetRepairCopyRequest() {
    ReadRecord(false);
    return record_.copyRequest;
}

int CTvcCom::GetRepairRestoreRequest() {
    ReadRecord(false);
    return record_.restoreRequest;
}

void CTvcCom::SetRepairRequests(int copy, int restore) {
    Update([copy, restore](TVCCOM& r) {
        // Both requests are replaced together, so a call with 0 and 0 withdraws both; copyTime and
        // the register flags then stay as they were.
        r.copyRequest = copy;
        r.restoreRequest = restore;
        if (copy != 0) {
            r.copyTime = sys::nowSeconds();
            std::fill(r.registerFlags + 1, r.registerFlags + TVCCOM::kRegisters, int16_t{0});
        }
    });
}

int CTvcCom::GetRegisterFlag(int n) {
    if (!IsRegister(n))
        return 0;
    ReadRecord(false);
    return record_.registerFlags[n];
}

void CTvcCom::ToggleRegisterFlag(int n) {
    if (!IsRegister(n))
        return;
    // The flip uses the value read under the lock, and any value other than 0 turns to 0.
    Update([n](TVCCOM& r) { r.registerFlags[n] = r.registerFlags[n] == 0 ? 1 : 0; });
}

// With flags 1, 1, 0 for registers 1 to 3, a count of 3 gives 3 and a count of 2 gives 0. The
// answer is a snapshot and reserves nothing.
int CTvcCom::FindFreeRegisterSlot(int count) {
    ReadRecord(false);
    count = std::min(count, kMaxRegister);
    for (int n = 1; n <= count; ++n)
        if (record_.registerFlags[n] == 0)
            return n;
    return 0;
}

int CTvcCom::CountRegisterFlags(int count) {
    ReadRecord(false);
    count = std::min(count, kMaxRegister);
    int set = 0;
    for (int n = 1; n <= count; ++n)
        set += record_.registerFlags[n] != 0;
    return set;
}
