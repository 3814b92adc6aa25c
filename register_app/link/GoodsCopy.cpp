/*
 * Builds register goods rows from accounting goods and their tax data, each filed under its
 * premises record number. Single copies resolve that number, skip deleted goods and store the row
 * under write locks. The bulk copy runs single copies for the newer records, or prepares all rows
 * in memory before it replaces the file's contents.
 */
#include "register_app/link/GoodsCopy.h"

#include <vector>

#include "foundation/mlib/LockSet.h"
#include "register_app/link/CopyProgress.h"

namespace repl {
namespace {

}  // namespace

void FillGoods(RbRecord& rec, const ROBAREC& goods, int premisesRecord, CPorez& taxes) {
    rec.deleted = 0;
    rec.code = goods.m.code;
    rec.name = goods.m.name;
    rec.unit = goods.m.unit;
    // With baseArticle 12, ownPackagePrice 1, packagePrice 550 and price 100 the result is 550; if
    // either of the first two is 0, it is 100.
    rec.price = goods.o.baseArticle != 0 && goods.o.ownPackagePrice != 0 ? goods.o.packagePrice : goods.o.price;
    rec.taxLabel = taxes.GetFiscalGroup(goods.m.tax);
    rec.taxRate = taxes.GetRate(goods.m.tax);
    rec.accountingNo = premisesRecord;
}

namespace {

void Store(CTrobRb& register_, const ROBAREC& goods, int premisesRecord, CPorez& taxes) {
    LockSet locks;
    register_.AddWriteLocks(locks);
    // The search comes first because the code is compared with the record it finds.
    if (register_.FindByAccountingNo(premisesRecord) && register_.Rec().code.view() != goods.m.code.view()) {
        // Its old code leaves the code index; a new record files the new one.
        register_.DeleteByAccountingNo(premisesRecord);
    }
    FillGoods(register_.Rec(), goods, premisesRecord, taxes);
    register_.Save();
    locks.UnlockAll();
}

}  // namespace

int CopyArticle(int n, bool fromMaster, CRobaSet& goods, CPorez& taxes, CTrobRb& register_) {
    ROBAREC rec{};
    int premisesRecord = 0;
    if (fromMaster) {
        premisesRecord = goods.ReadByMaster(rec, n);
    } else if (goods.ReadByPremises(rec, n) != 0) {
        premisesRecord = n;
    }
    // Nothing is written or removed here: a row the register already has for deleted goods stays
    // until RemoveArticle is called for it.
    if (premisesRecord == 0 || rec.o.deleted != 0)
        return 0;
    Store(register_, rec, premisesRecord, taxes);
    return premisesRecord;
}

void CopyGoods(bool full, CRobaSet& goods, CPorez& taxes, CTrobRb& register_) {
    const int total = goods.Obj().GetRecordCount();
    // With 200 register rows and 203 premises records, only 201 to 203 are copied; when the counts
    // are equal the loop does not run.
    const int start = full ? 0 : register_.GetRecordCount();
    CopyProgress progress(u"Roba", u"Kopiranje robe u bazu kase", total - start);
    if (!full) {
        for (int i = start + 1; i <= total; ++i) {
            CopyArticle(i, false, goods, taxes, register_);
            progress.Done(i - start);
        }
        return;
    }
    // Holds finished register rows, so the tax lookups are also done before the file is emptied.
    std::vector<RbRecord> read;
    {
        LockSet locks;
        goods.AddReadLocks(locks);
        for (int i = 1; i <= total; ++i) {
            ROBAREC rec{};
            if (goods.ReadByPremises(rec, i) != 0 && rec.o.deleted == 0) {
                RbRecord r{};
                FillGoods(r, rec, i, taxes);
                read.push_back(r);
            }
            progress.Done(i);
        }
        locks.UnlockAll();
    }
    LockSet locks;
    register_.AddWriteLocks(locks);
    register_.TruncateAll();
    for (const RbRecord& r : read) {
        register_.Clear();
        // Assigning r replaces the whole record, so the reserved bytes left by Clear are saved
        // first and put back afterwards.
        const MLib::MString<23> reserved = register_.Rec().reserved;
        register_.Rec() = r;
        register_.Rec().reserved = reserved;
        register_.Save();
    }
    locks.UnlockAll();
}

}  // namespace repl
