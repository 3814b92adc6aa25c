#pragma once
// The header set of a document: a journaled set that owns the document's
// line set and keeps the document's totals as lines are saved and deleted.
// The document class supplies what a line means (ComputeLine and the
// totals); the base fixes the order in which they are called.
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/mlib/DTime.h"
#include "foundation/recset/CMySetLot.h"

class CMySetHdr : public CMySetLOG {
public:
    // Variant 1 switches journaling off and puts a new header after the
    // last non-blank one.
    static constexpr int kVariantUnjournaled = 1;

    // The table id is the document type's; the prices-include-tax flag comes
    // from the location's premises record.
    CMySetHdr(int docType, const DataLocation& location, void* record, bool withGoods);
    ~CMySetHdr() override;

    // A plain write: the document is journaled when it is saved and posted.
    int Write() override { return CMySet::Write(); }
    // Journals event 8 unless variant 1 or there is no current record, then
    // deletes. Takes no lock: it runs
    // inside the document's own lock set.
    void Delete() override;
    int FindFreeRecNo() override;
    // Own file, "Log.dat", then the line set's files.
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    virtual void SetVariant(int) {}
    virtual void* GetWorkRecord() = 0;
    virtual CMySetLot* GetItems() { return items_.get(); }
    // The goods set of a goods document; none here.
    virtual CMySet* GetGoods() { return nullptr; }
    virtual void SetLinesKey(int32_t key) = 0;
    virtual int32_t GetLinesKey() = 0;
    virtual int32_t GetDocExtraInt() = 0;
    virtual MLib::DTime GetDocDate() = 0;
    virtual double GetDocTotal() = 0;
    virtual void ResetTotals() = 0;
    virtual void ClearWorkRecord() = 0;
    virtual void AddLineToTotals() = 0;
    virtual void SubtractLineFromTotals() = 0;
    virtual int ComputeLine(const void* line, int flag) = 0;
    virtual int ComputeCurrentLine(int flag);
    // Header n with its lines, totals recomputed, a new line current.
    virtual int LoadDocument(int n);
    virtual int SaveAndPost() = 0;
    // Line n of the line set, computed.
    virtual int GoToLine(int n);
    // Stores the current line; a line stored before has its saved version
    // taken out of the totals first.
    virtual int SaveLine();
    virtual int NewLine();
    virtual void ClearLines();
    // std::invalid_argument when a listed line is not a line of the
    // document; nothing is changed then.
    virtual void DeleteLines(std::span<const int32_t> lines);
    virtual void RecomputeTotals();

    int GetDocType() const { return docType_; }
    int GetVariant() const { return variant_; }
    bool HasGoods() const { return withGoods_ != 0; }
    int PricesIncludeTax() const { return pricesIncludeTax_; }

protected:
    void SetItems(std::unique_ptr<CMySetLot> items) { items_ = std::move(items); }
    CMySetLot& Items();

    int docType_;
    int withGoods_;
    int variant_ = -1;
    int pricesIncludeTax_ = 0;
    std::unique_ptr<CMySetLot> items_;
};
