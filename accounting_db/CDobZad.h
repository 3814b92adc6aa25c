#pragma once
// Supplier debts: "DobZad.dat" (company folder, DOBZAD records, journaled
// as table 9) with four index files:
//   "DobZadSt.idx"  card entry id, unsigned, of every live debt
//   "DobZadKa.idx"  calculation + premises * 2^24, for debts with a calculation
//   "DobZadDa.idx"  date of every live debt; key 0 lists the blank records
//   "DobZadVa.idx"  due date of every live debt
// Like a customer debt, each has a card entry, adds to its partner's totals
// and carries VAT-return items (owner kind 1).
#include <cstdint>
#include <string>
#include <vector>

#include "accounting_db/DobZadRecord.h"
#include "accounting_db/FreeRecords.h"
#include "accounting_db/IndexFile.h"
#include "accounting_db/CKomKart.h"
#include "accounting_db/CKomitent.h"
#include "accounting_db/CPopdv.h"
#include "foundation/recset/RecSetLOGT.h"

class ProgressWindow;

class CDobZad : public RecSetLOGT<DOBZAD> {
public:
    static constexpr int16_t kTableId = 9;

    explicit CDobZad(const DataLocation& location);
    ~CDobZad() override;

    // The lowest blank record listed under date 0, else an append.
    int FindFreeRecNo() override;
    const char16_t* GetShortName() const override { return u"Zaduženje dobav."; }
    const char16_t* GetLongName() const override { return u"Zaduženje dobavljača"; }
    const ColumnSet& GetColumns() const override;
    void GoTo(int n) override;
    // The debt with its card entry, keys, partner totals, journal entry and
    // VAT-return items; the record number.
    int Write() override;
    // Partner 0, written: the record stays blank in the file.
    void Delete() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    // An empty debt of the kind; kinds without a description become 3.
    void StartNew(int16_t kind);
    void GoToByCardNumber(uint32_t id);
    std::vector<CacheEntry>& FindByCalculation(int32_t calculation, int32_t premises);
    std::vector<CacheEntry>& FindByDate(MLib::DTime from, MLib::DTime to, bool byDueDate);
    // Debts with a calculation whose card entry carries another id get a
    // new entry with their own id; each is reported. Returns 1.
    int UpdateCardLinks(ProgressWindow** progressSlot = nullptr);
    int Reindex(ProgressWindow** progressSlot = nullptr);
    // The four indexes against the record file; empty when clean.
    std::string CheckIndexes();
    // The last thing of AddWriteLocks, once the cards and the VAT items have
    // settled theirs: debts a killed writer left without their keys are
    // taken back, or completed once their card entry is on disk whole, as
    // that entry and the partner's totals after it are written back before
    // the debt's keys (KeylessRecords).
    KeylessRecords::Outcome SettleKeylessRecords();

    CKomKart& Cards() { return kart_; }
    CKomitent& Partners() { return kom_; }
    CPopdvLink& VatItems() { return popdv_; }

private:
    void Walk(IndexFile<int>& index, int32_t from, const std::function<bool(const IndexEntry<int>&)>& more);

    IndexFile<unsigned> byCard_;
    IndexFile<int> byCalculation_;
    IndexFile<MLib::DTime> byDate_;
    IndexFile<MLib::DTime> byDue_;
    FreeRecords freeRecords_;
    CKomKart kart_;
    CKomitent kom_;
    CPopdvLink popdv_;
};
