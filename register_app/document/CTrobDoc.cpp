/*
 * Holds the receipt being entered or shown: it turns goods into lines, keeps the header's total in
 * step, and starts, holds and reloads receipts. SelectLineForEdit keeps the selected line, its
 * goods record and savedLine_ together; AddLine and DeleteLine rely on that when they take a
 * line's old amount off the total. StartReceipt decides whether the last unsigned receipt is shown
 * again, kept or deleted before an empty one begins. Line number 0 stands for a new entry, and
 * receipt number 0 for a new receipt.
 */
#include "register_app/document/CTrobDoc.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/processor/PfrHost.h"
#include "foundation/mlib/LineAmount.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/msgbox.h"
#include "register_app/document/FormRules.h"
#include "register_app/document/SoftwareId.h"
#include "register_app/settings/CTrobConf.h"

namespace {

double Amount(const TROBROP& line) { return MLib::LineAmount(line.quantity, line.price); }

// total ± one line's amount, rounded to cents at every step.
double Plus(double total, double amount) { return MLib::RoundTo(total + amount, 2); }

// Copies at most N - 1 bytes and zeroes the rest: abcdef in a field of 4 becomes abc and a
// terminator. Clearing the whole tail leaves nothing of the row cached before.
template <size_t N>
void CopyText(char (&field)[N], std::string_view text) {
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}


}  // namespace

CTrobDoc::CTrobDoc(CTrobConf& conf, CPfrClient& pfr, const CTaxRateTable& taxRates, doc::DocumentHost& host)
    : softwareId_(doc::SoftwareId()),
      hdrSet_(conf.DataFolder(), conf.rec.registerNo),
      lines_(&hdrSet_.Lines()),
      goods_(conf.DataFolder()),
      customers_(std::make_unique<CTrobKup>(conf.DataFolder())),
      conf_(conf),
      pfr_(pfr),
      taxRates_(taxRates),
      host_(host),
      rowGoods_(conf.DataFolder()) {
    requestFile_.Open(conf.DataFolder().c_str(), kRequestFile, kRequestRecordSize,
                     MLib::MFile::kShared | MLib::MFile::kPrivate, 0);
}

CTrobDoc::~CTrobDoc() = default;

void CTrobDoc::UpdateAllViews(CTrobView* sender, int hint) {
    rowTextsLine_ = 0;  // the lines may have changed under the cached row
    views_.UpdateAllViews(sender, hint);
}

void CTrobDoc::RefuseTaxLabel() {
    host_.ShowCursor(true);
    const RbRecord& item = goods_.Rec();
    std::u16string text = item.GetCode() + u" " + item.GetName() +
                          u"\nNije moguća prodaja izabranog proizvoda/uslige jer koristi oznaku poreske stope koju "
                          u"PFR ne definiše.";
    GetPfrHost().ShowMessages(MakeMsgList(text, false, false, kSeverityError, true));
    SelectLineForEdit(0);
    UpdateAllViews(nullptr, 0);
    host_.ShowCursor(false);
}

CTrobDoc::GoodsEntry CTrobDoc::EnterGoods(const std::u16string& code, double quantity, bool prefixed) {
    if (!goods_.FindByCode(code))
        return GoodsEntry::NotFound;
    if (goods_.Rec().GetPrice() == 0)
        return GoodsEntry::NoPrice;
    const bool merge = form::MergesEntry(conf_.rec.quantityMode, prefixed);
    const size_t before = lines_->Lines().size();
    AddFoundGoods(quantity, 0, merge);
    // The count grows only if AddLine accepted the goods; after a refused tax label there is no
    // new line to select. A merged entry needs no step here, as AddLine leaves its line selected.
    if (!merge && lines_->Lines().size() > before)
        SelectLineForEdit(LineCount());
    return GoodsEntry::Added;
}

bool CTrobDoc::AddGoods(int32_t accountingNo, double quantity, double price, bool merge) {
    if (!goods_.FindByAccountingNo(accountingNo))
        return false;
    AddFoundGoods(quantity, price, merge);
    return true;
}

// Expects goods_ to stand on the item already. A price of 0 makes AddLine use the item's own
// price. A plain SelectLine is enough here, because savedLine_ is not read for a new line.
void CTrobDoc::AddFoundGoods(double quantity, double price, bool merge) {
    lines_->SelectLine(0);
    lines_->Line().quantity = quantity;
    lines_->Line().price = price;
    AddLine(merge);
}

// Works on the selected line and stores it through AddLine, which needs goods_ on that line's
// item; SelectLineForEdit has put it there.
void CTrobDoc::EnterQuantity(double quantity) {
    lines_->Line().quantity = MLib::RoundTo(quantity, 3);
    AddLine(false);
}

void CTrobDoc::AddLine(bool merge) {
    RbRecord& item = goods_.Rec();
    if (!taxRates_.IsDefined(item.taxLabel)) {
        RefuseTaxLabel();
        return;
    }
    TROBROP& line = lines_->Line();
    line.goods = item.accountingNo;
    item.price = MLib::RoundTo(item.price, 2);
    if (line.price == 0)
        line.price = item.price;
    line.taxLabel = item.taxLabel;
    line.taxRate = item.taxRate;
    line.quantity = MLib::RoundTo(line.quantity, 3);

    double total = hdrSet_.Header().total;
    const int current = lines_->GetLineNo();
    // An existing line is being changed: its old amount goes off before the new one is added. With
    // a total of 300.00, changing 2 at 50.00 to 3 gives 300 - 100 + 150 = 350.00. The old amount
    // comes from savedLine_ because Line() already holds the new values.
    if (current > 0)
        total = Plus(total, -Amount(savedLine_));
    // Copied before StoreLine, which may add the quantity to an earlier line and so lose that
    // line's old amount.
    const std::vector<TROBROP> before = lines_->Lines();
    lines_->StoreLine(merge);
    const int n = lines_->GetLineNo();
    if (current == 0 && lines_->Lines().size() == before.size()) {
        // Joined an earlier line: the amount of the summed quantity is not
        // the sum of the two amounts (0.333 + 0.333 at 1.00 is 0.67).
        total = Plus(Plus(total, -Amount(before[n - 1])), Amount(lines_->Lines()[n - 1]));
    } else {
        total = Plus(total, Amount(lines_->Lines()[n - 1]));
    }
    hdrSet_.Header().total = total;
    SelectLineForEdit(merge ? n : 0);
    UpdateAllViews(nullptr, n);
}

void CTrobDoc::DeleteLine() {
    if (lines_->GetLineNo() > 0) {
        // Uses savedLine_, the line as the total knows it, since Line() may carry edits that were
        // not stored.
        hdrSet_.Header().total = Plus(hdrSet_.Header().total, -Amount(savedLine_));
        lines_->DeleteCurrentLine();
    }
    SelectLineForEdit(lines_->GetLineNo());
    UpdateAllViews(nullptr, lines_->GetLineNo());
    if (IsEmpty())
        NewReceipt(true);
}

// The counter lags behind the record count while the last receipt is unsigned: with 12 records and
// a counter of 11, this is true when record 12 is the one loaded.
bool CTrobDoc::ShowsUnsignedLast() {
    const int n = hdrSet_.GetRecordCount();
    return hdrSet_.GetRecNo() == n && n > 0 && hdrSet_.GetReceiptCounter() < n;
}

void CTrobDoc::NewReceipt(bool checkProcessor) { StartReceipt(checkProcessor, false); }

// An unsigned last receipt gets two passes: the first shows it again and sets unsignedOffered_,
// the next asks whether it may go and deletes it. unsignedMayGo skips the question for a caller
// that has already asked. With no such receipt, or once it is deleted, an empty one is loaded.
void CTrobDoc::StartReceipt(bool checkProcessor, bool unsignedMayGo) {
    if (!RepairCounter()) {
        // Signed, but its lines are not whole: never paid again, deleted or
        // counted. It stays on screen as the finished receipt it is.
        LoadReceipt(hdrSet_.GetRecordCount());
        finished_ = 1;
        UpdateAllViews(nullptr, 0);
        MsgBox(u"Stavke potpisanog računa " + hdrSet_.Header().GetInvoiceNo() +
                   u" nisu cele u datoteci kase. Račun je zadržan i neće biti prenet; pozovite servis.",
               MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int n = hdrSet_.GetRecordCount();
    const int c = hdrSet_.GetReceiptCounter();
    bool offered = false;
    if (c < n) {
        if (unsignedOffered_ == 0) {
            finished_ = 0;
            LoadReceipt(n);
            UpdateAllViews(nullptr, 0);
            unsignedOffered_ = 1;
            offered = true;
        } else if (!unsignedMayGo && !UnsignedReceiptMayGo()) {
            // It stays: on screen, and in the file.
            if (hdrSet_.GetRecNo() != n) {
                finished_ = 0;
                LoadReceipt(n);
                UpdateAllViews(nullptr, 0);
            }
            return;
        } else {
            // Another receipt may be loaded at this point, so the file is moved to the last record
            // before deleting.
            hdrSet_.GoTo(n);
            hdrSet_.Delete();
            unsignedOffered_ = 0;
        }
    }
    if (!offered) {
        LoadReceipt(0);
        if (conf_.training)
            hdrSet_.Header().kind = kKindTraining;
        finished_ = 0;
        UpdateAllViews(nullptr, 0);
    }
    if (checkProcessor)
        pfr_.EnsureReady(true, false);
}

// The order matters: a refund's amounts change sign after loading, and RecomputePaid comes last
// because the change depends on the total as it then stands.
void CTrobDoc::LoadReceipt(int n) {
    hdrSet_.GoTo(n);
    hdrSet_.Header().cardCustomer = 0;
    SelectLineForEdit(0);
    if (hdrSet_.Header().transaction == kRefund)
        hdrSet_.NegateAmounts();
    RecomputePaid();
}

// Works as a toggle with room for one receipt: a held one returns only onto an empty receipt, a
// non-empty one is held if the place is free, and otherwise the user is told to finish the current
// one.
void CTrobDoc::HoldReceipt() {
    const bool empty = IsEmpty();
    if (held_) {
        if (!empty) {
            MsgBox(u"Tekući račun nije završen.", MB_OK | MB_ICONEXCLAMATION);
        } else {
            hdrSet_.RestoreHeld();
            held_ = 0;
            SelectLineForEdit(0);
        }
    } else if (!empty) {
        // Holding the unsigned last receipt takes its record out of the file:
        // the held copy is the receipt now, written once when it is paid.
        bool mayGo = false;
        if (ShowsUnsignedLast()) {
            if (!UnsignedReceiptMayGo()) {
                UpdateAllViews(nullptr, lines_->GetLineNo());
                return;
            }
            // Marks the receipt as offered already, so that StartReceipt deletes its record
            // instead of loading it again; mayGo keeps it from asking the user a second time.
            unsignedOffered_ = 1;
            mayGo = true;
        }
        hdrSet_.Hold();
        held_ = 1;
        StartReceipt(false, mayGo);
    }
    UpdateAllViews(nullptr, lines_->GetLineNo());
}

void CTrobDoc::SelectLineForEdit(int n) {
    lines_->SelectLine(n);
    if (n > 0)
        goods_.FindByAccountingNo(lines_->Line().goods);
    // The copy must follow the selection: it is the line as counted in the total, and stays so
    // while Line() is edited.
    savedLine_ = lines_->Line();
    rowTextsLine_ = 0;
}

void CTrobDoc::SelectLine(int n, CTrobView* sender) {
    // Selecting the current line again would reload it and discard values typed but not yet
    // stored.
    if (n == lines_->GetLineNo())
        return;
    SelectLineForEdit(n);
    UpdateAllViews(sender, n);
}

void CTrobDoc::FormatRow(RowTexts& row, int n, const TROBROP& line, const RbRecord& item) const {
    char number[16];
    std::snprintf(number, sizeof number, "%5d", n);
    CopyText(row.number, number);
    CopyText(row.code, item.code.view());
    CopyText(row.name, item.name.view());
    CopyText(row.unit, item.unit.view());
    CopyText(row.quantity, MLib::FormatDecimalPrintf("%12.3f", line.quantity));
    CopyText(row.price, MLib::FormatDecimalPrintf("%12.2f", line.price));
    CopyText(row.amount, MLib::FormatDecimalPrintf("%12.2f", Amount(line)));
}

// Caches the texts of one row, so asking for its fields one after another formats it once. The
// reference is overwritten by a call for another row.
const RowTexts& CTrobDoc::GetRowTexts(int n) {
    if (n == rowTextsLine_)
        return rowTexts_;
    const auto& all = lines_->Lines();
    if (n < 1 || static_cast<size_t>(n) > all.size()) {
        rowTexts_ = RowTexts{};
        rowTextsLine_ = 0;
        return rowTexts_;
    }
    const TROBROP& line = all[n - 1];
    // A separate goods reader is used so that drawing other rows does not move goods_ away from
    // the selected line's item.
    rowGoods_.FindByAccountingNo(line.goods);
    FormatRow(rowTexts_, n, line, rowGoods_.Rec());
    rowTextsLine_ = n;
    return rowTexts_;
}

void CTrobDoc::RecomputePaid() {
    const double sum = hdrSet_.Header().SumPayments(true);
    paid_ = MLib::RoundTo(sum, 2);
    // Negative while too little is paid: against a total of 420.50, payments of 500.00 give 79.50
    // and no payment gives -420.50.
    change_ = MLib::RoundTo(sum - hdrSet_.Header().total, 2);
}

void CTrobDoc::ApplyLineDiscount() {
    if (!conf_.rec.allowDiscount)
        return;
    doc::DiscountRequest request;
    request.mode = doc::DiscountRequest::Line;
    request.oldValue = MLib::RoundTo(goods_.Rec().price, 2);
    request.newValue = lines_->Line().price;
    // Only the line being edited gets the price; the total follows when AddLine stores it. A
    // cancelled dialog leaves the price alone.
    if (auto price = host_.RunDiscountDialog(request))
        lines_->Line().price = *price;
}

// First puts the lines back to list prices and sums them, then applies the chosen percentage to
// those. Discounts therefore do not pile up: goods listed at 100.00 and already sold at 90.00 cost
// 80.00 after 20 %, not 72.00.
void CTrobDoc::ApplyReceiptDiscount() {
    if (!conf_.rec.allowDiscount)
        return;
    TROBHDR& header = hdrSet_.Header();
    const double totalBefore = header.total;
    std::vector<double> pricesBefore;
    const int count = static_cast<int>(lines_->Lines().size());
    double atList = 0;
    for (int i = 1; i <= count; ++i) {
        SelectLineForEdit(i);
        TROBROP& line = lines_->Line();
        const double price = line.price;  // push_back takes a reference, the record is packed
        pricesBefore.push_back(price);
        // Goods no longer filed keep the price the line has.
        if (goods_.GetRecordNumber() != 0)
            line.price = MLib::RoundTo(goods_.Rec().price, 2);
        lines_->StoreLine(false);
        atList = Plus(atList, Amount(line));
    }
    doc::DiscountRequest request;
    request.mode = doc::DiscountRequest::Receipt;
    request.oldValue = atList;
    request.newValue = totalBefore;
    const auto percent = host_.RunDiscountDialog(request);
    if (!percent) {
        // Cancelled: the prices and the total as they were.
        for (int i = 1; i <= count; ++i)
            lines_->Lines()[i - 1].price = pricesBefore[i - 1];
        header.total = totalBefore;
        SelectLineForEdit(0);
        UpdateAllViews(nullptr, 0);
        return;
    }
    header.total = 0;
    for (int i = 1; i <= count; ++i) {
        SelectLineForEdit(i);
        TROBROP& line = lines_->Line();
        line.price = MLib::RoundTo(line.price - line.price * *percent / 100, 2);
        // The total is rebuilt from the rounded lines so that it matches them: 10 pieces at 0.99
        // less 10 % are 10 at 0.89, or 8.90, while 10 % off 9.90 would give 8.91.
        header.total = Plus(header.total, Amount(line));
        lines_->StoreLine(false);
        UpdateAllViews(nullptr, i);
    }
    SelectLineForEdit(0);
}

// Returns true when a finished receipt was on screen and a new one has been started in its place.
// One that can still be copied stays.
bool CTrobDoc::GiveWayBeforePay() {
    if (!finished_ || CanCopy())
        return false;
    NewReceipt(true);
    return true;
}

void CTrobDoc::GiveWayBeforeMenu() {
    if (finished_ && !CanCopy() && !CanProforma())
        NewReceipt(true);
}

bool CTrobDoc::IsEmpty() const { return lines_->Lines().empty(); }

bool CTrobDoc::IsNotCopyOrRefund() const {
    return Header().kind != kKindCopy && Header().transaction != kRefund;
}

bool CTrobDoc::CanRefund() const { return (finished_ || IsEmpty()) && IsNotCopyOrRefund(); }

// An empty receipt allows starting a copy; a filled one must be finished and of kind 0 or an
// advance. Training mode rules copies out altogether.
bool CTrobDoc::CanCopy() const {
    if (conf_.training)
        return false;
    if (IsEmpty())
        return true;
    return finished_ && (Header().kind == 0 || Header().kind == kKindAdvance);
}

bool CTrobDoc::CanProforma() const {
    if (conf_.training || Header().transaction == kRefund)
        return false;
    // A finished receipt qualifies only if it is itself a proforma; an unfinished one, if it is
    // not a copy, refunds being ruled out above.
    if (finished_)
        return Header().kind == kKindProforma;
    return IsNotCopyOrRefund();
}
