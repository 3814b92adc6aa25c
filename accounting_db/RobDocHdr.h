#pragma once
// The base of the goods documents (register receipts in the accounting
// database, price-level changes): a document header set whose lines are a
// goods-turnover set and which owns a goods set, so that saving a document
// posts its lines into the turnover of its premises and deleting it takes
// them out again.
#include <memory>

#include "accounting_db/CRobaSet.h"
#include "accounting_db/CRop.h"
#include "foundation/recset/CMySetHdr.h"

class CMySetRobDocHdr : public CMySetHdr {
public:
    // With goods: a goods set and the turnover line set on the location.
    CMySetRobDocHdr(int docType, const DataLocation& location, void* record, bool withGoods);
    ~CMySetRobDocHdr() override;

    // Posts the empty line list (taking the document's turnover out), writes
    // the blanked header, then deletes it; all under one lock set.
    void Delete() override;
    // The header set's files, then the goods files.
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    CMySetLot* GetItems() override { return items_.get(); }
    CMySet* GetGoods() override { return goods_.get(); }
    // Posts the lines and writes the header with their turnover number,
    // journaled 4 (new) or 2 unless variant 1, which posts the negated kind.
    // A failure leaves the record number as it was. Returns the record number.
    int SaveAndPost() override;

    CRop& Turnover() { return static_cast<CRop&>(Items()); }
    CRobaSet& Goods() { return *goods_; }

protected:
    std::unique_ptr<CRobaSet> goods_;
};
