#pragma once
// VAT-return items: "Popdv.dat" (company folder, 60-byte records) with
// "Popdv.idx" (by document key; key 0 = free records). The items of one
// document are loaded as lines, edited in memory and written back. The
// owner kind names the document's table (1 supplier debts, 2 customer
// debts, 5 register receipts), the owner number divides it further.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/FreeRecords.h"
#include "accounting_db/KeylessRecords.h"
#include "foundation/recset/CMySetLot.h"

class ProgressWindow;

#pragma pack(push, 1)
struct POPDV {
    int32_t ownerKind;    // +0
    int32_t ownerNumber;  // +4
    int32_t documentKey;  // +8  record of the document; 0 = free record
    int32_t line;         // +12 from 1
    int32_t itemKind;     // +16 -1 = not set
    int32_t date;         // +20 MLib::DTime
    int32_t field24;      // +24
    double amount1;       // +28
    double amount2;       // +36
    double amount3;       // +44
    double amount4;       // +52

    static POPDV Empty() {
        POPDV p{};
        p.itemKind = -1;
        return p;
    }
};
#pragma pack(pop)
static_assert(sizeof(POPDV) == 60);
static_assert(offsetof(POPDV, documentKey) == 8);
static_assert(offsetof(POPDV, line) == 12);
static_assert(offsetof(POPDV, itemKind) == 16);
static_assert(offsetof(POPDV, date) == 20);
static_assert(offsetof(POPDV, field24) == 24);
static_assert(offsetof(POPDV, amount1) == 28);
static_assert(offsetof(POPDV, amount4) == 52);

struct PopdvLine {
    int32_t recNo = 0;  // 0 while not written
    POPDV item = POPDV::Empty();
};

class CPopdv : public CMySetLot {
public:
    CPopdv(const DataLocation& location, int32_t ownerKind, int32_t ownerNumber);
    ~CPopdv() override;

    void* GetRecord() override { return &item_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { item_.documentKey = 0; }
    void Clear() override;
    // The record number; 0 for a new item without document, which writes nothing.
    int Write() override;
    // Frees the current line's record and takes the line out of the list.
    void Delete() override;
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    // Under the write locks (IndexFile::Mend).
    void MendIndexes() { index_.Mend(); }
    // The first thing each update of the items does (AddWriteLocks): items
    // a killed writer left without their key are settled (KeylessRecords).
    KeylessRecords::Outcome SettleKeylessRecords();

    void LoadLines(int32_t documentKey) override { LoadByKeys(documentKey, ownerKind_, ownerNumber_); }
    // Into the list only; a line number past the list's end + 1 is
    // std::out_of_range.
    int WriteLine(bool asNew) override;
    // Below 1 clears; one past the end appends a blank line; further is
    // std::out_of_range. The saved copy is not touched.
    void GoToLine(int i) override;
    void ClearLines() override { DeleteAll(); }
    void DeleteLines(std::span<const int32_t> lines) override;
    void MoveLines(std::span<const int32_t>, bool) override {}
    bool HasLineNo() override { return item_.line != 0; }
    bool IsLineUnchanged() override;
    void* GetSavedLine() override { return &saved_; }

    int LoadByKeys(int32_t documentKey, int32_t ownerKind, int32_t ownerNumber);
    // Items of any document by (date, line); a negative kind takes any kind.
    std::vector<PopdvLine>& LoadRange(int32_t from, int32_t to, int32_t kind);
    std::vector<PopdvLine>& LoadAll();
    void SetLines(const CPopdv& other);
    void DeleteAll();
    // Items never given a kind are freed. Returns 1.
    int Reindex(ProgressWindow** progressSlot = nullptr);
    // The index against the record file; empty when clean.
    std::string CheckIndex();

    POPDV& Item() { return item_; }
    std::vector<PopdvLine>& Lines() { return lines_; }
    const std::vector<PopdvLine>& Lines() const { return lines_; }
    IndexFile<int>& Index() { return index_; }

protected:
    static void InsertOrdered(std::vector<PopdvLine>& lines, const PopdvLine& line);

    int32_t ownerKind_;
    int32_t ownerNumber_;
    IndexFile<int> index_;
    FreeRecords freeRecords_;
    std::vector<PopdvLine> lines_;
    POPDV item_ = POPDV::Empty();
    POPDV saved_ = POPDV::Empty();
};

// The items of one document that the embedding table has loaded.
class CPopdvLink : public CPopdv {
public:
    CPopdvLink(const DataLocation& location, int32_t ownerKind, int32_t ownerNumber)
        : CPopdv(location, ownerKind, ownerNumber) {}

    int Load(int32_t key);
    void Unload() { Load(0); }
    int LoadFor(int32_t key, int32_t ownerKind, int32_t ownerNumber);
    void DeleteDocument(int32_t key);
    // Every loaded item gets the document key and is written; 0 deletes them.
    void Rekey(int32_t key);
    int32_t GetLoadedKey() const { return loaded_; }

private:
    int32_t loaded_ = 0;
};
