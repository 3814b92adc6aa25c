/*
 * Runs a document as a header record plus a line set and keeps running totals in step with the
 * lines. Each change to the totals follows one pattern: ComputeLine works out a line, then the add
 * or subtract call, which takes no argument, applies that result. No other line may therefore be
 * computed between the two. LoadDocument rebuilds the totals from all lines, while SaveLine and
 * DeleteLines only adjust them.
 */
#include "foundation/recset/CMySetHdr.h"

#include <cassert>
#include <stdexcept>

#include "foundation/recset/PremisesRecord.h"
#include "foundation/recset/TableInfo.h"

namespace {

int PricesIncludeTaxAt(const DataLocation& location) {
    // Without a premises number or a premises record the answer is 0, the same as for prices
    // without tax.
    const CObjekat* premises = location.GetPremises() > 0 ? location.GetPremisesRecord() : nullptr;
    return premises && !premises->PricesWithoutTax() ? 1 : 0;
}

}  // namespace

CMySetHdr::CMySetHdr(int docType, const DataLocation& location, void* record, bool withGoods)
    : CMySetLOG(TableIdOfDocType(docType), location, record),
      docType_(docType),
      withGoods_(withGoods ? 1 : 0),
      pricesIncludeTax_(PricesIncludeTaxAt(location)) {}

CMySetHdr::~CMySetHdr() { items_.reset(); }

CMySetLot& CMySetHdr::Items() {
    if (!items_)
        throw std::logic_error("document without a line set");
    return *items_;
}

void CMySetHdr::Delete() {
    // The entry is made first because the deletion resets recNo_ to 0.
    if (variant_ != kVariantUnjournaled && recNo_ >= 1) {
        assert(log_->IsWriteLocked() && "a document is deleted inside its own lock set");
        JournalChange(recNo_, log_event::kDeleted);
    }
    // Calls past CMySetLOG::Delete, which would journal the deletion a second time.
    CMySet::Delete();
}

int CMySetHdr::FindFreeRecNo() {
    if (variant_ == kVariantUnjournaled)
        SetSearch(kSearchOn, kAfterLastUsed);
    else
        SetSearch(kSearchOff, mode_);
    return CMySet::FindFreeRecNo();
}

void CMySetHdr::AddReadLocks(LockSet& locks) {
    CMySetLOG::AddReadLocks(locks);
    if (items_)
        items_->AddReadLocks(locks);
}

void CMySetHdr::AddWriteLocks(LockSet& locks) {
    CMySetLOG::AddWriteLocks(locks);
    if (items_)
        items_->AddWriteLocks(locks);
}

int CMySetHdr::ComputeCurrentLine(int flag) { return ComputeLine(Items().GetRecord(), flag); }

int CMySetHdr::LoadDocument(int n) {
    GoTo(n);
    // The header must be loaded before this, since the key of its lines is asked for here.
    Items().LoadLines(GetLinesKey());
    RecomputeTotals();
    return NewLine();
}

int CMySetHdr::GoToLine(int n) {
    Items().GoToLine(n);
    return ComputeLine(Items().GetRecord(), 0);
}

int CMySetHdr::SaveLine() {
    CMySetLot& lines = Items();
    // A stored line is first taken out with its saved values: if it goes from 100 to 120 in a
    // total of 500, the total passes through 400 to 520. A line without a number was never
    // counted, so it is only added.
    if (lines.HasLineNo()) {
        ComputeLine(lines.GetSavedLine(), 0);
        SubtractLineFromTotals();
    }
    ComputeLine(lines.GetRecord(), 0);
    AddLineToTotals();
    return lines.WriteLine(false);
}

int CMySetHdr::NewLine() {
    Items().GoToLine(0);
    ClearWorkRecord();
    return 0;
}

void CMySetHdr::ClearLines() {
    Items().ClearLines();
    ResetTotals();
}

void CMySetHdr::DeleteLines(std::span<const int32_t> lines) {
    CMySetLot& items = Items();
    // The whole list is checked before the totals are touched.
    for (int32_t line : lines)
        if (line < 1 || line > items.GetLineCount())
            throw std::invalid_argument("line number outside the document");
    for (int32_t line : lines) {
        GoToLine(line);
        SubtractLineFromTotals();
    }
    // Lines are removed only after all are subtracted, so the listed numbers still fit while
    // GoToLine uses them.
    items.DeleteLines(lines);
}

void CMySetHdr::RecomputeTotals() {
    const int n = Items().GetLineCount();
    ResetTotals();
    for (int i = 1; i <= n; ++i) {
        GoToLine(i);
        AddLineToTotals();
    }
}
