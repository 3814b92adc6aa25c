#pragma once
// "TvcComXX.dat" ("XX" = premises number): the one record through which the
// back office and the registers of a premises coordinate. The back office
// stops the registers' exchange with the accounting database and asks them
// to copy their receipt files to the repair folder or restore from it; each
// register acknowledges with its own flag.
//
// Only record 1 is used; an empty or missing file reads as all zeros.
// Readers take no lock. A setter locks the file for writing before it reads
// (also when the file is still empty, so two processes creating the record
// lose neither change) and keeps the lock until its write.
#include <cstddef>
#include <cstdint>

#include "foundation/mlib/LockSet.h"
#include "foundation/recset/CMySet.h"

#pragma pack(push, 1)
struct TVCCOM {
    static constexpr int kRegisters = 256;  // entry n = register n, entry 0 unused
    int32_t stopFlag;           // +0   not 0: registers stop exchanging data
    int64_t stopTime;           // +4   seconds since 1970, when last set
    int32_t copyRequest;        // +12  registers copy their receipt files to the repair folder
    int64_t copyTime;           // +16  when last set
    int16_t registerFlags[kRegisters];  // +24
    int32_t restoreRequest;     // +536 registers restore from the repair folder
    unsigned char unused[400];  // +540 written back as read
};
#pragma pack(pop)
static_assert(sizeof(TVCCOM) == 940);
static_assert(offsetof(TVCCOM, stopTime) == 4);
static_assert(offsetof(TVCCOM, copyRequest) == 12);
static_assert(offsetof(TVCCOM, copyTime) == 16);
static_assert(offsetof(TVCCOM, registerFlags) == 24);
static_assert(offsetof(TVCCOM, restoreRequest) == 536);
static_assert(offsetof(TVCCOM, unused) == 540);

class CTvcCom : public CMySet {
public:
    static constexpr const char16_t* kFileName = u"TvcComXX.dat";
    static constexpr int kMaxRegister = 255;
    // After a set stop flag is written, registers polling at that moment get
    // time to see it before the caller goes on.
    static constexpr int kStopWaitMs = 400;

    explicit CTvcCom(const DataLocation& location);
    ~CTvcCom() noexcept override;

    void* GetRecord() override { return &record_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void*) override { return false; }
    void MarkDeleted() override {}
    void Clear() override;

    // Record 1, or zeros when the file is empty. With lock the file is held
    // for writing until WriteRecord.
    void ReadRecord(bool lock);
    // Record 1, then every lock released (also when the write fails).
    void WriteRecord();

    int GetStopFlag();
    // A set flag stamps the clock's time and waits kStopWaitMs after the write.
    void SetStopFlag(int value);
    int GetRepairCopyRequest();
    int GetRepairRestoreRequest();
    // A copy request stamps its time and clears every register's flag.
    void SetRepairRequests(int copy, int restore);
    // Registers outside 1..255 read 0; their writes change nothing.
    int GetRegisterFlag(int n);
    void ToggleRegisterFlag(int n);
    // Counts above 255 count 255. The first register 1..count whose flag is 0, else 0.
    int FindFreeRegisterSlot(int count);
    int CountRegisterFlags(int count);

    const TVCCOM& Record() const { return record_; }

private:
    using CMySet::ReadRecord;
    using CMySet::WriteRecord;

    template <class Change>
    void Update(Change change);

    TVCCOM record_;
    LockSet locks_;
    bool lockHeld_ = false;
};
