// The receipt document's refunds, proformas and training receipts: stored receipts shown, refunded
// or turned back from proforma, and training mode.
#include <vector>

#include "platform/sys/msgbox.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"

namespace {

constexpr int16_t kSale = 0;

// Kinds offered by the posted-receipt search: training receipts in training
// mode, proformas while a proforma is on screen, else what was sold.
CRacFilter PostedFilter(bool training, int16_t kind, bool refundsToo) {
    CRacFilter filter(false);
    if (training)
        filter.SetKinds({CTrobDoc::kKindTraining});
    else if (kind == CTrobDoc::kKindProforma)
        filter.SetKinds({CTrobDoc::kKindProforma});
    else
        filter.SetKinds({0, CTrobDoc::kKindProforma, CTrobDoc::kKindAdvance});
    if (refundsToo)
        filter.SetTransactions({kSale, CTrobDoc::kRefund});
    else
        filter.SetTransactions({kSale});
    return filter;
}

// The search needs the accounting database; without it the cashier is told
// why nothing opens.
bool SearchPossible(const doc::DocumentHost& host) {
    if (host.DatabaseAvailable())
        return true;
    MsgBox(doc::kDatabaseUnavailable, MB_OK | MB_ICONINFORMATION);
    return false;
}

// A finished or stored receipt becomes one to pay anew, not the record it
// came from: paying appends it and stamps its own time. The invoice number
// and processor time stay as its referent document.
void StartAnew(CTrobDoc& doc) {
    const TROBHDR header = doc.hdrSet.Header();
    std::vector<TROBROP> lines = doc.hdrSet.Lines().Lines();
    doc.hdrSet.Clear();  // record number 0
    doc.hdrSet.Header() = header;
    doc.hdrSet.Header().issueTime = 0;
    doc.hdrSet.Lines().Lines() = std::move(lines);
}

}  // namespace

bool CTrobDoc::PickPostedReceipt(const CRacFilter& filter) {
    if (!SearchPossible(host_))
        return false;
    host_.ShowCursor(true);
    const std::optional<doc::PickedReceipt> picked = host_.RunPostedReceiptSearch(filter);
    host_.ShowCursor(false);
    if (!picked)
        return false;
    TROBHDR& h = hdrSet.Header();
    h = picked->header;
    // The accounting copy's posting and its place in the register's file
    // belong to the original: a receipt made from it is a new one.
    h.posting = 0;
    h.sourceRecord = 0;
    h.takenFrom = picked->previousYearRecord;
    lines->Lines() = picked->lines;
    if (h.transaction == kRefund)
        hdrSet.NegateAmounts();
    StartAnew(*this);
    SelectLineForEdit(0);
    RecomputePaid();
    return true;
}

void CTrobDoc::ShowPostedReceipts() {
    if (!IsEmpty())
        return;
    if (!PickPostedReceipt(PostedFilter(conf_.training != 0, Header().kind, true)))
        return;
    finished = 1;
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::MakeRefund() {
    if (!CanRefund())
        return;
    if (IsEmpty()) {
        if (!PickPostedReceipt(PostedFilter(conf_.training != 0, Header().kind, false)))
            return;
    } else {
        StartAnew(*this);
    }
    TROBHDR& h = hdrSet.Header();
    h.transaction = kRefund;
    h.ClearPayments();
    h.SetBuyerOptional(u"");
    RecomputePaid();
    finished = 0;
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::ToggleProforma() {
    TROBHDR& h = hdrSet.Header();
    if (h.kind == 0) {
        h.kind = kKindProforma;
    } else if (h.kind == kKindProforma) {
        h.kind = 0;
        if (finished) {
            finished = 0;
            StartAnew(*this);
        }
    }
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::SetTraining(bool on) {
    conf_.training = on ? 1 : 0;
    if (on)
        hdrSet.Header().kind = kKindTraining;
    else
        NewReceipt(true);
    UpdateAllViews(nullptr, 0);
}
