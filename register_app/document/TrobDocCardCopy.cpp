// The receipt document's copies, the re-send of the last printed receipt and
// consumer-card deposits. None of them may leave the receipt on screen or
// the held receipt changed: a deposit and a re-send work beside them.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fiscal_client/processor/PfrHost.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/document/DocumentMessages.h"
#include "register_app/document/ScreenReceipt.h"
#include "register_app/settings/CTrobConf.h"

namespace {

constexpr int kChequeSlot = 3;
constexpr int kCashSlot = 1;

CRacFilter CopyFilter() {
    CRacFilter filter(false);
    filter.SetKinds({0});
    filter.SetTransactions({0});
    return filter;
}

// Appends the deposit and moves the counter to it in one update: a failure
// stores nothing, and a deposit never sits past the counter looking unsigned.
void WriteDeposit(const CTrobConf& conf, const TROBHDR& deposit) {
    CTrobHdrSet set(conf.DataFolder(), conf.rec.registerNo);
    set.Header() = deposit;
    LockSet locks;
    set.AddWriteLocks(locks);
    const int n = set.Write();
    set.WriteWithCounter(n);
    locks.UnlockAll();
}

// After a failed write the file decides. A deposit written whole with its
// counter (only the flush failed) stands: taking it back could fail the same
// way, and the cashier, told of the error, must not deposit twice. One that
// shows past the counter is cut off again; should that fail too, the
// receipt file offers and drops it as any unsigned last receipt.
bool DepositStoredAfterAll(const CTrobConf& conf, const TROBHDR& deposit, int countBefore) noexcept {
    try {
        CTrobHdrSet set(conf.DataFolder(), conf.rec.registerNo);
        const int n = set.GetRecordCount();
        if (n <= countBefore)
            return false;
        if (set.GetReceiptCounter() == n) {
            TROBHDR last;
            set.ReadRecord(&last, n);
            last.firstLine = deposit.firstLine;
            return std::memcmp(&last, &deposit, sizeof last) == 0;
        }
        set.GoTo(n);
        set.Delete();
    } catch (...) {
    }
    return false;
}

// The change line of a receipt printed again: only the last stored
// receipt's change is known, and only when it is the fetched one.
double ChangeOfLastStored(CTrobHdrSet& set, const std::u16string& invoiceNo) {
    const int n = set.GetRecordCount();
    if (n == 0 || invoiceNo.empty())
        return 0;
    TROBHDR last;
    set.ReadRecord(&last, n);
    if (last.GetInvoiceNo() != invoiceNo)
        return 0;
    return MLib::RoundTo(std::fabs(last.SumPayments(true)) - std::fabs(last.total), 2);
}

}  // namespace

void CTrobDoc::MakeCopy() {
    if (!CanCopy())
        return;
    // A failed copy leaves the document as it was, an empty one included.
    ScreenReceipt before(*this);
    if (IsEmpty()) {
        if (!PickPostedReceipt(CopyFilter()))
            return;
        finished_ = 1;
    }
    TROBHDR& h = hdrSet_.Header();
    h.kind = kKindCopy;
    h.SetBuyerOptional(u"");
    if (Fiscalize(0))
        before.Keep();
    UpdateAllViews(nullptr, 0);
}

void CTrobDoc::ResendLastRequest() {
    try {
        if (IsEmpty() && hdrSet_.GetRecordCount() == 0)
            return;
        std::u16string id;
        if (requestFile_.GetRecordCount() >= 1) {
            char16_t record[kRequestRecordSize / 2] = {};
            requestFile_.ReadRecord(record, 1);
            for (size_t i = 0; i + 1 < std::size(record) && record[i]; ++i)
                id += record[i];
        }
        if (id.empty())
            return;
        // The fetched number and time go into a scratch header: the receipt
        // on screen never carries a number it was not signed with.
        ScreenReceipt screen(*this);
        const std::u16string keptId = lastRequestId_;
        lastRequestId_ = id;
        MsgList errors;
        std::string requestId;
        InvoiceResultPtr answer = TakeAnswer(1, requestId, errors);
        TROBHDR fetched{};
        if (answer && ApplyAnswer(answer, requestId, errors, fetched, AnswerOf::FetchForNoReceipt)) {
            change_ = ChangeOfLastStored(hdrSet_, fetched.GetInvoiceNo());
            PrintAnswer(*answer, 1, requestId, errors);
        } else {
            if (answer)
                doc::AddError(errors, kUnreadCopyText + sys::fromUtf8(requestId));
            lastRequestId_ = keptId;
        }
        if (!errors.empty())
            GetPfrHost().ShowMessages(std::move(errors));
    } catch (const MLib::FileError& e) {
        e.ReportError();
    }
    UpdateAllViews(nullptr, CurrentLineNo());
}

void CTrobDoc::DepositToCard() {
    if (!conf_.rec.consumerCards)
        return;
    try {
        // An unsigned last receipt is paid or dropped first: a deposit moves
        // the counter, and the receipt would then pass for signed.
        RepairCounter();
        if (hdrSet_.GetRecordCount() > hdrSet_.GetReceiptCounter()) {
            MsgBox(u"Tekući račun nije završen.", MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        const std::optional<doc::CardDeposit> d = host_.RunCardDepositDialog(*customers_, Header().cardCustomer);
        // A card whose customer is no longer filed could never be credited,
        // and a deposit never takes money off a card.
        const auto filed = [&] {
            return customers_->Rec().GetAccountingNo() == d->customer || customers_->FindByAccountingNo(d->customer);
        };
        if (!d || d->customer == 0 || (d->cheque == 0 && d->cash == 0) || d->cheque < 0 || d->cash < 0 ||
            !filed()) {
            Header().cardCustomer = 0;
            UpdateAllViews(nullptr, CurrentLineNo());
            return;
        }
        // Stamped as any receipt, so the upload and the receipt file can
        // tell it from an empty record.
        TROBHDR deposit{};
        deposit.cardCustomer = d->customer;
        deposit.registerNo = static_cast<int16_t>(conf_.rec.registerNo);
        deposit.cashier = host_.LoggedInCashier().number;
        deposit.issueTime = sys::nowSeconds();
        deposit.payments[kChequeSlot] = MLib::RoundTo(d->cheque, 2);
        deposit.payments[kCashSlot] = MLib::RoundTo(d->cash, 2);
        const int countBefore = hdrSet_.GetRecordCount();
        try {
            WriteDeposit(conf_, deposit);
        } catch (const MLib::FileError& e) {
            e.ReportError();
            if (!DepositStoredAfterAll(conf_, deposit, countBefore)) {
                UpdateAllViews(nullptr, CurrentLineNo());
                return;
            }
        }

        if (filed()) {
            KupRecord& c = customers_->Rec();
            c.SetCardCredit(MLib::RoundTo(c.GetCardCredit() + deposit.payments[kChequeSlot] +
                                              deposit.payments[kCashSlot], 2));
        }
        ScreenReceipt screen(*this);
        hdrSet_.Header() = deposit;
        lines_->ClearLines();
        savedLine_ = lines_->Line();
        finished_ = 0;
        RecomputePaid();
        PrintCardSlip();
    } catch (const MLib::FileError& e) {
        e.ReportError();
    }
    UpdateAllViews(nullptr, CurrentLineNo());
}
