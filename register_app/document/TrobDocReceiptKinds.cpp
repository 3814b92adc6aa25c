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

}  // namespace

void CTrobDoc::StartAnew() {
    const TROBHDR header = hdrSet_.Header();
    std::vector<TROBROP> lines = hdrSet_.Lines().Lines();
    hdrSet_.Clear();  // record number 0
    hdrSet_.Header() = header;
    hdrSet_.Header().issueTime = 0;
    hdrSet_.Lines().Lines() = std::move(lines);
}

bool CTrobDoc::PickPostedReceipt(const CRacFilter& filter) {
    if (!SearchPossible(host_))
        return false;
    host_.ShowCursor(true);
    const std::optional<doc::PickedReceipt> picked = host_.RunPostedReceiptSearch(filter);
    host_.ShowCursor(false);
    if (!picked)
        return false;
    TROBHDR& h = hdrSet_.Header();
    h = picked->header;
    // The accounting copy's posting and its place in the register's file
    // belong to the original: a receipt made from it is a new one.
    h.posting = 0;
    h.sourceRecord = 0;
    h.takenFrom = picked->previousYearRecord;
    lines_->Lines() = picked->lines;
    if (h.transaction == kRefund)
        hdrSet_.NegateAmounts();
    StartAnew();
    SelectLineForEdit(0);
    RecomputePaid();
    return true;
}

void CTrobDoc::ShowPostedReceipts() {
    if (!IsEmpty())
        return;
    if (!PickPostedReceipt(PostedFilter(conf_.training != 0, Header().kind, true)))
        return;
    finished_ = 1;
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::MakeRefund() {
    if (!CanRefund())
        return;
    if (IsEmpty()) {
        if (!PickPostedReceipt(PostedFilter(conf_.training != 0, Header().kind, false)))
            return;
    } else {
        StartAnew();
    }
    TROBHDR& h = hdrSet_.Header();
    h.transaction = kRefund;
    h.ClearPayments();
    h.SetBuyerOptional(u"");
    RecomputePaid();
    finished_ = 0;
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::ToggleProforma() {
    TROBHDR& h = hdrSet_.Header();
    if (h.kind == 0) {
        h.kind = kKindProforma;
    } else if (h.kind == kKindProforma) {
        h.kind = 0;
        if (finished_) {
            finished_ = 0;
            StartAnew();
        }
    }
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::SetTraining(bool on) {
    conf_.training = on ? 1 : 0;
    if (on)
        hdrSet_.Header().kind = kKindTraining;
    else
        NewReceipt(true);
    UpdateAllViews(nullptr, 0);
}
