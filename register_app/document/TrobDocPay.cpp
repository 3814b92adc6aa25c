// CTrobDoc: paying a receipt, having it signed, storing and printing it.
//
// Order after an answer: the receipt is stored (then the counter) before
// "Request.dat", the printout, the card slip and the poll, so a signed
// receipt never stays only in memory because a printer or a side file
// failed. What fails after the store is one error list shown at the end.
#include <algorithm>
#include <cmath>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/PfrHost.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/LineAmount.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/document/DocumentMessages.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/PrintoutLines.h"
#include "register_app/document/RequestNote.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"

namespace {

std::u16string Narrow(std::string_view format, double value) {
    return MLib::Cp1250ToUtf16(MLib::FormatDecimalPrintf(format, value));
}

// Negates the amounts for the copy that is written and puts them back.
class StoredSign {
public:
    StoredSign(CTrobHdrSet& set, bool negate) : set_(set), negate_(negate) {
        if (negate_)
            set_.NegateAmounts();
    }
    ~StoredSign() {
        if (negate_)
            set_.NegateAmounts();
    }

private:
    CTrobHdrSet& set_;
    bool negate_;
};

}  // namespace

void CTrobDoc::StoreReceipt(bool isSigned) {
    const int counter = hdrSet_.GetReceiptCounter();
    if (hdrSet_.GetRecNo() > 0 && hdrSet_.GetRecNo() <= counter)
        hdrSet_.Detach();
    hdrSet_.Header().sourceRecord = isSigned ? 0 : TROBHDR::kStoredUnsigned;
    StoredSign sign(hdrSet_, hdrSet_.Header().transaction == kRefund);
    const int n = hdrSet_.Write();
    if (isSigned)
        hdrSet_.WriteWithCounter(n);
}

void CTrobDoc::ChargeCard() {
    TROBHDR& h = hdrSet_.Header();
    const int slot = conf_.rec.cardPaymentSlot;
    if (h.cardCustomer == 0 || slot < 0 || slot > 7 || !customers_->FindByAccountingNo(h.cardCustomer))
        return;
    KupRecord& c = customers_->Rec();
    const double amount = h.payments[slot];
    c.SetCardDebit(MLib::RoundTo(c.GetCardDebit() + (h.transaction == kRefund ? -amount : amount), 2));
}

void CTrobDoc::PrintCardSlip() {
    const TROBHDR& h = hdrSet_.Header();
    if (h.cardCustomer == 0 || !conf_.rec.printCardSlip)
        return;
    if (customers_->Rec().GetAccountingNo() != h.cardCustomer && !customers_->FindByAccountingNo(h.cardCustomer))
        return;
    ClearPrintout();
    const KupRecord& c = customers_->Rec();
    doc::CardSlip slip;
    for (int i = 0; i < 3; ++i)
        slip.premises[i] = conf_.rec.premisesText[i].get();
    slip.customerCode = c.GetCode();
    slip.customerName = c.GetName();
    slip.invoiceNo = h.GetInvoiceNo();
    slip.total = h.total;
    const int slot = conf_.rec.cardPaymentSlot;
    slip.cardPaid = slot >= 0 && slot <= 7 ? double(h.payments[slot]) : 0;
    slip.debit = c.GetCardDebit();
    slip.credit = c.GetCardCredit();
    slip.limit = c.GetCardLimit();
    printLines_ = doc::CardSlipLines(slip);
    MsgList errors;
    for (int copy = 0; copy < 2; ++copy)
        if (!host_.Print(printLines_, qrImage_, &errors))
            break;
    if (!errors.empty())
        GetPfrHost().ShowMessages(std::move(errors));
}

void CTrobDoc::Pay() {
    if (finished_) {
        if (MsgBox(u"Štampanje kopije?", MB_YESNO | MB_ICONQUESTION) == IDYES)
            MakeCopy();
        UpdateAllViews(nullptr, 0);
        return;
    }
    if (IsEmpty()) {
        // The processor would refuse it; nothing is sent, not even the PIN.
        MsgBox(CTrobDoc::kNoLinesText, MB_OK | MB_ICONEXCLAMATION);
        UpdateAllViews(nullptr, 0);
        return;
    }
    if (!pfr_.EnsureReady(true, true)) {
        UpdateAllViews(nullptr, 0);
        return;
    }
    bool screenFinished = false;
    if (const Doubt doubt = ResolveNotedDoubt(screenFinished); doubt == Doubt::Stands || screenFinished) {
        UpdateAllViews(nullptr, 0);
        return;
    }
    doc::PaymentSettings settings;
    settings.consumerCards = conf_.rec.consumerCards != 0;
    settings.payDialogOption = conf_.rec.payDialogOption != 0;
    settings.maxChequeChangePct = conf_.rec.maxChequeChangePct.get();
    settings.cardPaymentSlot = conf_.rec.cardPaymentSlot;
    settings.codes = host_.BuyerCodes();
    doc::PaymentLogic logic(hdrSet_.Header(), *customers_, settings);
    if (!host_.RunPaymentDialog(logic)) {
        UpdateAllViews(nullptr, 0);
        return;
    }
    TROBHDR& h = hdrSet_.Header();
    paid_ = logic.paidSum;
    change_ = logic.change;
    h.registerNo = static_cast<int16_t>(conf_.rec.registerNo);
    h.cashier = host_.LoggedInCashier().number;
    if (h.issueTime == 0)
        h.issueTime = sys::nowSeconds();

    MsgList errors;
    std::string requestId;
    // The receipt is stored, lines and all, and noted under its request id
    // before the request leaves: whatever ends the program while the
    // processor signs, the answer has its whole record to go to.
    if (conf_.training)
        h.kind = kKindTraining;
    try {
        StoreReceipt(false);
    } catch (const MLib::FileError& e) {
        doc::AddError(errors, e.ErrorMessage());
        GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    InvoiceResultPtr answer = TakeAnswer(0, requestId, errors, hdrSet_.GetRecNo());
    if (!answer && finished_) {
        // An earlier request's answer was this very receipt, stored and printed now.
        GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    if (!answer) {
        // Unsigned: kept past the counter, offered once more by NewReceipt;
        // the note stays only while the request is in doubt.
        if (requestId.empty() || pfr_.PendingRequestId() != requestId)
            doc::RequestNote::Remove(conf_.DataFolder());
        if (!errors.empty())
            GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    if (!ApplyAnswer(answer, requestId, errors, h)) {
        // As with an answer over the size limit: stored unsigned past the
        // counter, noted under its request id and fetched by it next time.
        doc::AddError(errors, kUnknownOutcomeText + sys::fromUtf8(requestId));
        GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    try {
        StoreReceipt(true);
    } catch (const MLib::FileError& e) {
        // The processor keeps the request in doubt: the next invoice fetches
        // it first, so the signed receipt is not lost.
        doc::AddError(errors, e.ErrorMessage());
        std::u16string payments;
        for (int k = 0; k < TROBHDR::kPayments; ++k)
            payments += (k ? u" " : u"") + Narrow("%.2f", h.payments[k]);
        doc::LogError(u"Potpisani račun nije sačuvan: račun " + h.GetInvoiceNo() + u", zahtev " + sys::fromUtf8(requestId) +
            u", iznos " + Narrow("%.2f", h.total) + u", uplate " + payments + u".");
        if (hdrSet_.GetRecNo() > 0)
            NoteDoubt(requestId, hdrSet_.GetRecNo(), errors);
        GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    EndDoubt(requestId);
    PrintAnswer(*answer, 0, requestId, errors);

    FinishSigned(errors);
    finished_ = 1;
    host_.PollLink();
    if (!errors.empty()) {
        doc::LogError(u"Račun " + h.GetInvoiceNo() + u" (zahtev " + sys::fromUtf8(requestId) +
            u") je sačuvan; sledeći koraci nisu uspeli.");
        GetPfrHost().ShowMessages(std::move(errors));
    }
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::FinishSigned(MsgList& errors) {
    SignRefundCopy(errors);
    ChargeCard();
    PrintCardSlip();
}

bool CTrobDoc::TakesCopy(const TROBHDR& h) {
    return h.transaction == kRefund && h.kind != kKindProforma && h.kind != kKindTraining;
}

void CTrobDoc::SignRefundCopy(MsgList& errors) {
    TROBHDR& h = hdrSet_.Header();
    if (!TakesCopy(h))
        return;
    // The refund keeps its own number and time.
    const int16_t kind = h.kind;
    const int64_t processorTime = h.processorTime;
    const std::u16string invoiceNo = h.GetInvoiceNo();
    h.kind = kKindCopy;
    FiscalizeInto(0, errors);
    h.kind = kind;
    h.processorTime = processorTime;
    h.SetInvoiceNo(invoiceNo);
}

bool CTrobDoc::RepairCounter() {
    const int n = hdrSet_.GetRecordCount();
    if (n == 0 || hdrSet_.GetReceiptCounter() >= n)
        return true;
    TROBHDR stored;
    hdrSet_.ReadRecord(&stored, n);
    // Stored unsigned, it may hold the number and time of the receipt it
    // refers to; only a header written with the answer is signed.
    if (stored.issueTime == 0 || stored.sourceRecord == TROBHDR::kStoredUnsigned ||
        (stored.processorTime == 0 && stored.GetInvoiceNo().empty()))
        return true;
    // A receipt in doubt is counted only with the processor's answer, which
    // its resolution stores: until then a refund, or a receipt made from
    // another, carries that one's number and time and would pass for signed.
    if (const auto note = doc::RequestNote::Read(conf_.DataFolder());
        note && note->record == n && pfr_.PendingRequestId() == note->requestId)
        return true;
    if (!hdrSet_.LinesWhole(n) && !RestoreLinesPastTheCount(n)) {
        doc::LogError(u"Stavke potpisanog računa " + stored.GetInvoiceNo() + u" (zapis " +
            sys::fromUtf8(std::to_string(n)) + u") nisu cele u datoteci kase; račun nije uračunat.");
        return false;
    }
    hdrSet_.GoTo(n);
    hdrSet_.WriteWithCounter(n);
    return true;
}

// A crash between the two files (before they were written lines first) left
// the header counted and its lines past the line file's count. They are
// taken back when the disk holds them whole and they add up to the total
// the processor signed.
bool CTrobDoc::RestoreLinesPastTheCount(int n) {
    const auto found = hdrSet_.LinesPastTheCount(n);
    if (!found)
        return false;
    int64_t cents = 0;
    try {
        for (const TROBROP& line : *found) {
            if (line.deleted != 0 || line.goods <= 0)
                return false;
            cents += MLib::LineAmountCents(line.quantity, line.price);
        }
    } catch (const std::out_of_range&) {
        return false;
    }
    hdrSet_.GoTo(n);
    if (!std::isfinite(hdrSet_.Header().total) || std::llround(hdrSet_.Header().total * 100) != cents)
        return false;
    hdrSet_.Lines().Lines() = *found;
    hdrSet_.Write();
    doc::LogError(u"Stavke računa " + hdrSet_.Header().GetInvoiceNo() + u" vraćene su u datoteku kase posle prekida upisa.");
    return hdrSet_.LinesWhole(n);
}
