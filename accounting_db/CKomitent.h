#pragma once
// Partners: the master "Komint.dat" (year folder) with its free list
// "Komint.idx", and the company records "Komintt.dat" (company folder) with
// "Komintt.idx" (by master record number, key 0 = free list) and
// "Kominid.idx" (38-byte texts: the code, and the identification as stored,
// both in the one file). CKomitent holds both sets on one combined record
// and journals company-record changes as table 5 (bit 0x40 when either
// version is a customer the registers copy), masters as table 4.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/CTwoPartSet.h"
#include "accounting_db/IndexFile.h"
#include "accounting_db/KomRecords.h"
#include "foundation/recset/CLog.h"
#include "foundation/recset/CMySet.h"

class CKomMain : public CMySet {
public:
    static constexpr int16_t kTableId = 4;

    CKomMain(const DataLocation& location, KOMITENT* record, CLog* journal);
    ~CKomMain() override;

    void* GetRecord() override { return rec_; }
    int GetRecordSize() override { return sizeof(KOMITENT); }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { rec_->deleted = 1; }
    void Clear() override;
    void GoTo(int n) override;
    int Write() override;
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    // Stores the current record as record n, without a journal entry.
    void WriteAt(int n);
    // The company-usage count +1 or -1; the write applies the change to the
    // stored count, so another process's change made meanwhile survives.
    void AdjustCompanyCount(bool add);

    IndexFile<int>& FreeList() { return free_; }

private:
    bool PrepareWrite(bool isNew, int16_t& event);

    IndexFile<int> free_;
    KOMITENT* rec_;
    CLog* journal_;
    int countChange_ = 0;
};

class CKomPred : public CMySet {
public:
    static constexpr int16_t kTableId = 5;
    using IdKey = MLib::MString<38>;

    CKomPred(const DataLocation& location, KOMPRED* record, CLog* journal);
    ~CKomPred() override;

    void* GetRecord() override { return rec_; }
    int GetRecordSize() override { return sizeof(KOMPRED); }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { rec_->deleted = 1; }
    void Clear() override;
    int Write() override;
    void Delete() override;
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    void WriteAt(int n);
    // Master of live record n, else 0.
    int32_t GetMasterOf(int32_t n);
    int32_t FindById(const IdKey& key);
    int32_t FindByMaster(int32_t master);
    // Record n is stored and not deleted.
    bool IsStoredLive(int32_t n);

    static IdKey CodeKey(const KOMPRED& r);
    static IdKey IdentificationKey(const KOMPRED& r);

    IndexFile<int>& ByMaster() { return byMaster_; }
    IndexFile<IdKey>& ById() { return byId_; }

private:
    bool PrepareWrite(bool isNew, int16_t& event);

    IndexFile<int> byMaster_;
    IndexFile<IdKey> byId_;
    KOMPRED* rec_;
    CLog* journal_;
};

class CKomitent : public CTwoPartSet {
public:
    static constexpr int kCaptionCount = 17;

    explicit CKomitent(const DataLocation& location);
    ~CKomitent() override;

    void* GetRecord() override { return &rec_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    void Clear() override;
    // The company record number.
    int Write() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    void GoToMaster(int32_t n);
    void GoToCompanyRecord(int32_t n);
    // Kinds 7 and -995 change the amount's sign; negative kinds go to the
    // charged total, the others to the paid total. Record 0: nothing.
    void AddToBalance(int32_t companyRecord, double amount, int16_t kind);
    // The company record number; the buffer is zeroed where nothing live is.
    int32_t ReadByMaster(KOMREC& buffer, int32_t n);
    // The master record number.
    int32_t ReadByCompanyRecord(KOMREC& buffer, int32_t n);
    std::vector<KOMITEM>& LoadList(const KomFilter& filter);
    // Item i from 1; one past the end appends a blank item first.
    KOMITEM& GetItem(int32_t i);
    int32_t FindCompanyRecordByNumber(int32_t number);
    void GoToById(const CKomPred::IdKey& key);
    // 1; 0 after a file error, which is reported.
    int DeleteAllCompanyRecords();
    void BuildBuyerText(std::u16string& out, int32_t companyRecord);
    void GetShortText(std::u16string& out, int32_t maxLength);
    static const char16_t* GetCaption(int32_t i);
    static int32_t GetCaptionCount() { return kCaptionCount; }

    // The three index files against their record files; empty when clean.
    std::string CheckIndexes();

    KOMREC& Record() { return rec_; }
    CKomMain& Master() { return master_; }
    CKomPred& Company() { return company_; }
    CLog& Journal() { return log_; }
    std::vector<KOMITEM>& List() { return list_; }

private:
    CKomMain master_;
    CKomPred company_;
    CLog log_;
    std::vector<KOMITEM> list_;
    KOMREC rec_{};
};
