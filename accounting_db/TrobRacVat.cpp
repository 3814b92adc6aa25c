/*
 * Sums a receipt's lines by tax label and keeps its VAT-return item in step with them. Update
 * loads the document's items, refills the caller's CPorezSum through AddLines, then writes or
 * deletes. KeyItemOnFile restores a missing index key, so it has to run before Update if Update is
 * to find that item.
 */
#include "accounting_db/TrobRacVat.h"

#include <map>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/CPorez.h"
#include "foundation/mlib/LineAmount.h"

namespace receipt_vat {

void AddLines(CPorezSum& sum, const std::vector<TROBROP>& lines) {
    // Every label is checked before anything is added.
    std::map<int, int64_t> grossCents;
    for (const TROBROP& line : lines) {
        sum.CheckGroup(line.taxLabel);
        grossCents[line.taxLabel] += MLib::LineAmountCents(line.quantity, line.price);
    }
    for (const auto& [label, gross] : grossCents) {
        const int64_t tax = MLib::GrossTaxCents(gross, sum.RateTable()[static_cast<size_t>(label)].rate100 * 100);
        // The base is the gross less the tax in whole cents, so the two add up to the gross: 12000
        // with a tax of 2000 gives 100.00 and 20.00.
        sum.AddBaseAndTax(label, static_cast<double>(gross - tax) / 100, static_cast<double>(tax) / 100);
    }
}

bool AllLabelsDefined(const CPorezSum& sum, const std::vector<TROBROP>& lines, int* undefined) {
    for (const TROBROP& line : lines)
        if (!sum.IsGroupDefined(line.taxLabel)) {
            if (undefined)
                *undefined = line.taxLabel;
            return false;
        }
    return true;
}

void Update(CPopdvLink& items, CPorezSum& sum, int32_t n, const std::vector<TROBROP>& lines, int32_t postingDate) {
    items.Load(n);
    const std::vector<PopdvLine>& loaded = items.Lines();
    // Returning before the reset leaves sum as the caller passed it in.
    if (loaded.size() > 1 || (loaded.size() == 1 && loaded[0].item.itemKind != kItemKind))
        return;
    sum.Reset();
    AddLines(sum, lines);
    if (sum.GetTax(0) == 0 && sum.GetTax(1) == 0) {
        items.DeleteAll();
        return;
    }
    items.GoToLine(1);  // the stored item, or a new one
    POPDV& item = items.Item();
    item.itemKind = kItemKind;
    item.date = postingDate;
    item.amount1 = sum.GetBase(0);
    item.amount2 = sum.GetTax(0);
    item.amount3 = sum.GetBase(1);
    item.amount4 = sum.GetTax(1);
    items.WriteLine(false);
    items.Rekey(n);
}

void KeyItemOnFile(CPopdvLink& items, int32_t n, int32_t ownerNumber) {
    IndexFile<int>& index = items.Index();
    if (index.Find(n) != 0)
        return;
    // The scan runs from the last record back and stops at the first match, so of several matching
    // records the highest-numbered one gets the key.
    for (int r = items.GetRecordCount(); r >= 1; --r) {
        POPDV p;
        items.ReadRecord(&p, r);
        if (p.documentKey != n || p.ownerKind != kOwnerKind || p.ownerNumber != ownerNumber)
            continue;
        // A free record taken for it may still be listed under 0.
        index.Remove(0, r);
        index.Insert(n, r);
        return;
    }
}

void Remove(CPopdvLink& items, int32_t n) { items.DeleteDocument(n); }

}  // namespace receipt_vat
