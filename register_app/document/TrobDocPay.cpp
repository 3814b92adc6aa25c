// CTrobDoc: paying a receipt, having it signed, storing and printing it.
//
// Order after an answer: the receipt is stored (then the counter) before
// "Request.dat", the printout, the card slip and the poll, so a signed
// receipt never stays only in memory because a printer or a side file
// failed. What fails after the store is one error list shown at the end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fiscal_client/models/Item.h"
#include "fiscal_client/models/Payment.h"
#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/processor/PfrHost.h"
#include "fiscal_client/rest/Base64Codec.h"
#include "fiscal_client/rest/Conversions.h"
#include "foundation/mlib/CheckDigits.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/LineAmount.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/document/PayHooks.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/PrintoutLines.h"
#include "register_app/document/RequestNote.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"

namespace model = io::swagger::client::model;
namespace api = io::swagger::client::api;

namespace {

constexpr const char* kInvoiceTypes[] = {"Normal", "Proforma", "Copy", "Training", "Advance"};
constexpr const char* kTransactionTypes[] = {"Sale", "Refund"};
constexpr const char* kPaymentTypes[] = {"Other", "Cash", "Card", "Check", "WireTransfer", "Voucher", "MobileMoney"};
constexpr size_t kMaxInvoiceNo = 29;
constexpr size_t kMaxRequestId = 39;
constexpr int kCashSlot = 1;
constexpr const char16_t* kNoLinesText = u"Račun nema nijednu stavku.";

template <size_t N>
std::string TextOf(const char* const (&table)[N], int code) {
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : "";
}

std::u16string Narrow(std::string_view format, double value) {
    return MLib::Cp1250ToUtf16(MLib::FormatDecimalPrintf(format, value));
}

void AddError(MsgList& errors, std::u16string text) {
    MsgList one = MakeMsgList(text, false, false, kSeverityError, true);
    errors.insert(errors.end(), one.begin(), one.end());
}

void Log(std::u16string text) { GetPfrHost().ShowMessages(MakeMsgList(text, true, false, kSeverityError, true)); }

// Sign or time that reads.
bool ReadableTime(const model::InvoiceResult& r, int64_t& t) {
    try {
        t = api::DatetimeToTime(r.getSdcDateTime());
        return true;
    } catch (const std::exception&) {
        return false;
    }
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

void CTrobDoc::ClearPrintout() {
    lastRequestId.clear();
    printLines.clear();
    qrImage.clear();
}

std::shared_ptr<model::InvoiceRequest> CTrobDoc::BuildInvoiceRequest(int mode) {
    auto request = std::make_shared<model::InvoiceRequest>();
    if (mode == 1) {
        request->setRequestId(sys::toUtf8(lastRequestId));
        return request;
    }
    request->setRequestId(api::NewRequestId());
    TROBHDR& h = hdrSet.Header();
    if (conf_.training)
        h.kind = kKindTraining;
    request->setInvoiceType(TextOf(kInvoiceTypes, h.kind));
    request->setTransactionType(TextOf(kTransactionTypes, h.transaction));

    std::vector<std::shared_ptr<model::Payment>> payments;
    const auto pay = [&](int slot, double amount) {
        auto p = std::make_shared<model::Payment>();
        p->setPaymentType(TextOf(kPaymentTypes, conf_.rec.paymentType[slot]));
        p->setAmount(api::FormatAmount(std::fabs(amount), 2));
        payments.push_back(std::move(p));
    };
    for (int k = 0; k < 7; ++k)
        if (h.payments[k] != 0)
            pay(k, h.payments[k]);
    // The processor refuses an invoice without a payment, so a receipt of no
    // value is paid with nothing in the cash field, where the dialog starts.
    if (payments.empty())
        pay(kCashSlot, 0);
    request->setPayment(payments);

    const doc::Cashier cashier = doc::LoggedInCashier();
    if (conf_.rec.printCashier && cashier.number != 0 && !cashier.name.empty()) {
        request->setCashier(sys::toUtf8(cashier.name));
        noCashier = 0;
    } else {
        noCashier = 1;
    }
    if (const auto buyer = h.GetBuyerId(); !buyer.empty())
        request->setBuyerId(sys::toUtf8(buyer));
    if (const auto optional = h.GetBuyerOptional(); !optional.empty())
        request->setBuyerCostCenterId(sys::toUtf8(optional));
    request->setInvoiceNumber(sys::toUtf8(softwareId));
    if (const auto invoiceNo = h.GetInvoiceNo();
        !invoiceNo.empty() && (h.kind == kKindCopy || h.kind == 0 || h.transaction == kRefund)) {
        request->setReferentDocumentNumber(sys::toUtf8(invoiceNo));
        request->setReferentDocumentDT(api::LocalTimeToDatetime(h.processorTime));
    }

    std::vector<std::shared_ptr<model::Item>> items;
    const int count = static_cast<int>(lines->Lines().size());
    for (int n = 1; n <= count; ++n) {
        SelectLineForEdit(n);
        const TROBROP& line = lines->Line();
        const RbRecord& g = goods.Rec();
        auto item = std::make_shared<model::Item>();
        const std::u16string code = g.GetCode();
        std::u16string name;
        if (MLib::CheckIdDigitsW(code)) {
            item->setGtin(sys::toUtf8(code));
            if (conf_.rec.printGtin)
                name = code + u" ";
        }
        name += g.GetName() + u"/" + g.GetUnit();
        item->setName(sys::toUtf8(name));
        const double quantity = std::fabs(line.quantity);
        item->setQuantity(api::FormatAmount(quantity, 3));
        item->setUnitPrice(api::FormatAmount(line.price, 2));
        item->setLabels({sys::toUtf8(taxRates_.Entry(line.taxLabel).label)});
        // Exact in cents, as the processor checks quantity x price.
        item->setTotalAmount(api::FormatAmount(MLib::LineAmountCents(quantity, line.price) / 100.0, 2));
        items.push_back(std::move(item));
    }
    request->setItems(items);
    SelectLineForEdit(0);
    return request;
}

CTrobDoc::InvoiceResultPtr CTrobDoc::TakeAnswer(int mode, std::string& requestId, MsgList& errors, int noteRecord) {
    const std::shared_ptr<model::InvoiceRequest> request = BuildInvoiceRequest(mode);
    if (noteRecord > 0 && !NoteDoubt(request->getRequestId(), noteRecord, errors)) {
        requestId.clear();
        return nullptr;  // never sent: a late answer would have no record to go to
    }
    InvoiceOutcome outcome = pfr_.SendInvoice(request);
    if (outcome.earlierRequest) {
        requestId.clear();
        if (outcome.result) {
            bool screenFinished = false;
            ApplyEarlier(outcome.result, outcome.requestId, errors, screenFinished);
        }
        return nullptr;
    }
    // The id sent is the one the processor keeps the invoice under and the
    // client holds in doubt; an answer naming another one changes neither.
    requestId = outcome.requestId;
    if (outcome.result && !outcome.result->getRequestId().empty() && outcome.result->getRequestId() != requestId)
        Log(u"PFR je u odgovoru naveo zahtev " + sys::fromUtf8(outcome.result->getRequestId()) + u" umesto poslatog " +
            sys::fromUtf8(requestId) + u".");
    if (requestId.size() > kMaxRequestId)
        requestId.resize(kMaxRequestId);
    return outcome.result;
}

void CTrobDoc::ApplyAnswer(InvoiceResultPtr& answer, const std::string& requestId, MsgList& errors, TROBHDR& h) {
    int64_t time = 0;
    bool timeRead = ReadableTime(*answer, time);
    std::u16string invoiceNo = sys::fromUtf8(answer->getInvoiceNumber());
    if (answer->hasAnswerProblem() || !timeRead || invoiceNo.empty()) {
        // Once more by its own id; keep what reads best.
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId(requestId);
        if (InvoiceResultPtr second = pfr_.SendInvoice(request).result) {
            int64_t t2 = 0;
            if (!timeRead && ReadableTime(*second, t2)) {
                time = t2;
                timeRead = true;
            }
            if (invoiceNo.empty())
                invoiceNo = sys::fromUtf8(second->getInvoiceNumber());
            if (!second->hasAnswerProblem())
                answer = second;
        }
    }
    if (!timeRead) {
        time = sys::nowSeconds();
        MsgItem warning;
        warning.severity = kSeverityWarning;
        warning.silent = 0;
        warning.text = u"Vreme PFR-a u odgovoru nije čitljivo; uzeto je vreme kase. Zahtev " +
                       sys::fromUtf8(requestId) + u", račun " + invoiceNo + u".";
        errors.push_back(warning);
    }
    if (invoiceNo.size() > kMaxInvoiceNo)
        invoiceNo.resize(kMaxInvoiceNo);
    h.processorTime = time;
    h.SetInvoiceNo(invoiceNo);
}

void CTrobDoc::WriteRequestFile(const std::u16string& id) {
    char16_t record[kRequestRecordSize / 2] = {};
    std::memcpy(record, id.data(), std::min(id.size(), kMaxRequestId) * sizeof(char16_t));
    requestFile.WriteRecord(record, 1);
}

void CTrobDoc::PrintAnswer(const model::InvoiceResult& answer, int mode, const std::string& requestId,
                           MsgList& errors) {
    if (pfr_.ChooseProcessor(false, true, false) == Processor::kLpfr && conf_.rec.lpfrPrints)
        return;
    ClearPrintout();
    if (mode != 1) {
        lastRequestId = sys::fromUtf8(requestId);
        try {
            WriteRequestFile(lastRequestId);
        } catch (const MLib::FileError& e) {
            AddError(errors, e.ErrorMessage());
        }
    }
    doc::JournalHeading heading;
    heading.fields[0] = sys::fromUtf8(answer.getTin());
    heading.fields[1] = sys::fromUtf8(answer.getBusinessName());
    heading.fields[2] = sys::fromUtf8(answer.getLocationName());
    heading.fields[3] = sys::fromUtf8(answer.getAddress());
    heading.fields[4] = sys::fromUtf8(answer.getDistrict());
    printLines = doc::ReceiptPrintLines(sys::fromUtf8(answer.getJournal()), heading, noCashier != 0, change,
                                        sys::fromUtf8(answer.getInvoiceCounterExtension()));
    if (answer.verificationQRCodeIsSet()) {
        try {
            api::BinaryBuffer bytes = api::DecodeBase64(answer.getVerificationQRCode(), false);
            if (bytes.data && bytes.length > 0)
                qrImage.assign(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
        } catch (const std::exception&) {
            qrImage.clear();  // printed without its picture
        }
    }
    CTrobView* view = GetFirstView();
    const size_t before = errors.size();
    if (!view || !view->PrintPrintout(printLines, qrImage, &errors)) {
        if (errors.size() == before)
            AddError(errors, u"Štampač nije dostupan.");
        AddError(errors, kNotPrintedText);
    }
}

bool CTrobDoc::FiscalizeInto(int mode, MsgList& errors) {
    if (mode == 0 && IsEmpty()) {
        AddError(errors, kNoLinesText);
        return false;
    }
    std::string requestId;
    InvoiceResultPtr answer = TakeAnswer(mode, requestId, errors);
    if (!answer) {
        if (mode != 1 && !requestId.empty() && pfr_.PendingRequestId() == requestId)
            NoteDoubt(requestId, 0, errors);  // a copy: printed, stored nowhere
        return false;
    }
    ApplyAnswer(answer, requestId, errors, hdrSet.Header());
    if (mode != 1)
        pfr_.ConfirmStored(requestId);  // nothing of a copy or re-send is stored
    PrintAnswer(*answer, mode, requestId, errors);
    return true;
}

bool CTrobDoc::Fiscalize(int mode) {
    MsgList errors;
    const bool ok = FiscalizeInto(mode, errors);
    if (!errors.empty())
        GetPfrHost().ShowMessages(std::move(errors));
    return ok;
}

void CTrobDoc::StoreReceipt(bool isSigned) {
    const int counter = hdrSet.GetReceiptCounter();
    if (hdrSet.GetRecNo() > 0 && hdrSet.GetRecNo() <= counter)
        hdrSet.Detach();
    StoredSign sign(hdrSet, hdrSet.Header().transaction == kRefund);
    const int n = hdrSet.Write();
    if (isSigned)
        hdrSet.WriteWithCounter(n);
}

void CTrobDoc::ChargeCard() {
    TROBHDR& h = hdrSet.Header();
    const int slot = conf_.rec.cardPaymentSlot;
    if (h.cardCustomer == 0 || slot < 0 || slot > 7 || !customers->FindByAccountingNo(h.cardCustomer))
        return;
    KupRecord& c = customers->Rec();
    const double amount = h.payments[slot];
    c.SetCardDebit(MLib::RoundTo(c.GetCardDebit() + (h.transaction == kRefund ? -amount : amount), 2));
}

void CTrobDoc::PrintCardSlip() {
    const TROBHDR& h = hdrSet.Header();
    if (h.cardCustomer == 0 || !conf_.rec.printCardSlip)
        return;
    if (customers->Rec().GetAccountingNo() != h.cardCustomer && !customers->FindByAccountingNo(h.cardCustomer))
        return;
    ClearPrintout();
    const KupRecord& c = customers->Rec();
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
    printLines = doc::CardSlipLines(slip);
    if (CTrobView* view = GetFirstView()) {
        MsgList errors;
        for (int copy = 0; copy < 2; ++copy)
            if (!view->PrintPrintout(printLines, qrImage, &errors))
                break;
        if (!errors.empty())
            GetPfrHost().ShowMessages(std::move(errors));
    }
}

void CTrobDoc::Pay() {
    if (finished) {
        if (MsgBox(u"Štampanje kopije?", MB_YESNO | MB_ICONQUESTION) == IDYES)
            doc::RunCopyCommand();
        UpdateAllViews(nullptr, 0);
        return;
    }
    if (IsEmpty()) {
        // The processor would refuse it; nothing is sent, not even the PIN.
        MsgBox(kNoLinesText, MB_OK | MB_ICONEXCLAMATION);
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
    doc::PaymentLogic logic(hdrSet.Header(), *customers, settings);
    if (!doc::RunPaymentDialog(logic)) {
        UpdateAllViews(nullptr, 0);
        return;
    }
    TROBHDR& h = hdrSet.Header();
    paid = logic.paidSum;
    change = logic.change;
    h.registerNo = static_cast<int16_t>(conf_.rec.registerNo);
    h.cashier = doc::LoggedInCashier().number;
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
        AddError(errors, e.ErrorMessage());
        GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    InvoiceResultPtr answer = TakeAnswer(0, requestId, errors, hdrSet.GetRecNo());
    if (!answer && finished) {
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
    ApplyAnswer(answer, requestId, errors, h);
    try {
        StoreReceipt(true);
    } catch (const MLib::FileError& e) {
        // The processor keeps the request in doubt: the next invoice fetches
        // it first, so the signed receipt is not lost.
        AddError(errors, e.ErrorMessage());
        std::u16string payments;
        for (int k = 0; k < TROBHDR::kPayments; ++k)
            payments += (k ? u" " : u"") + Narrow("%.2f", h.payments[k]);
        Log(u"Potpisani račun nije sačuvan: račun " + h.GetInvoiceNo() + u", zahtev " + sys::fromUtf8(requestId) +
            u", iznos " + Narrow("%.2f", h.total) + u", uplate " + payments + u".");
        if (hdrSet.GetRecNo() > 0)
            NoteDoubt(requestId, hdrSet.GetRecNo(), errors);
        GetPfrHost().ShowMessages(std::move(errors));
        UpdateAllViews(nullptr, 0);
        return;
    }
    pfr_.ConfirmStored(requestId);
    doc::RequestNote::Remove(conf_.DataFolder());
    PrintAnswer(*answer, 0, requestId, errors);

    if (h.transaction == kRefund && h.kind != kKindProforma && h.kind != kKindTraining) {
        // The processor signs and the register prints a copy of the refund;
        // the refund keeps its own number and time.
        const int16_t kind = h.kind;
        const int64_t processorTime = h.processorTime;
        const std::u16string invoiceNo = h.GetInvoiceNo();
        h.kind = kKindCopy;
        FiscalizeInto(0, errors);
        h.kind = kind;
        h.processorTime = processorTime;
        h.SetInvoiceNo(invoiceNo);
    }
    ChargeCard();
    PrintCardSlip();
    finished = 1;
    doc::PollLink();
    if (!errors.empty()) {
        Log(u"Račun " + h.GetInvoiceNo() + u" (zahtev " + sys::fromUtf8(requestId) +
            u") je sačuvan; sledeći koraci nisu uspeli.");
        GetPfrHost().ShowMessages(std::move(errors));
    }
    UpdateAllViews(nullptr, 0);
}

bool CTrobDoc::RepairCounter() {
    const int n = hdrSet.GetRecordCount();
    if (n == 0 || hdrSet.GetReceiptCounter() >= n)
        return true;
    TROBHDR stored;
    hdrSet.ReadRecord(&stored, n);
    if (stored.issueTime == 0 || (stored.processorTime == 0 && stored.GetInvoiceNo().empty()))
        return true;
    if (!hdrSet.LinesWhole(n) && !RestoreLinesPastTheCount(n)) {
        Log(u"Stavke potpisanog računa " + stored.GetInvoiceNo() + u" (zapis " +
            sys::fromUtf8(std::to_string(n)) + u") nisu cele u datoteci kase; račun nije uračunat.");
        return false;
    }
    hdrSet.GoTo(n);
    hdrSet.WriteWithCounter(n);
    return true;
}

// A crash between the two files (before they were written lines first) left
// the header counted and its lines past the line file's count. They are
// taken back when the disk holds them whole and they add up to the total
// the processor signed.
bool CTrobDoc::RestoreLinesPastTheCount(int n) {
    const auto found = hdrSet.LinesPastTheCount(n);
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
    hdrSet.GoTo(n);
    if (!std::isfinite(hdrSet.Header().total) || std::llround(hdrSet.Header().total * 100) != cents)
        return false;
    hdrSet.Lines().Lines() = *found;
    hdrSet.Write();
    Log(u"Stavke računa " + hdrSet.Header().GetInvoiceNo() + u" vraćene su u datoteku kase posle prekida upisa.");
    return hdrSet.LinesWhole(n);
}

bool CTrobDoc::NoteDoubt(const std::string& requestId, int record, MsgList& errors) {
    doc::RequestNote note{requestId, record};
    if (note.Write(conf_.DataFolder()))
        return true;
    AddError(errors, u"Nije uspelo beleženje računa čiji ishod slanja nije poznat (zahtev " +
                         sys::fromUtf8(requestId) + u").");
    return false;
}

CTrobDoc::Doubt CTrobDoc::ResolveNotedDoubt(bool& screenFinished) {
    const auto note = doc::RequestNote::Read(conf_.DataFolder());
    if (!note)
        return Doubt::None;
    if (pfr_.PendingRequestId() != note->requestId) {
        doc::RequestNote::Remove(conf_.DataFolder());  // resolved elsewhere
        return Doubt::None;
    }
    InvoiceOutcome outcome = pfr_.ResolveDoubt();
    if (outcome.result) {
        MsgList errors;
        ApplyEarlier(outcome.result, outcome.requestId, errors, screenFinished);
        if (!errors.empty())
            GetPfrHost().ShowMessages(std::move(errors));
        return Doubt::Resolved;
    }
    if (outcome.earlierRequest)
        return Doubt::Stands;  // the client has said so
    doc::RequestNote::Remove(conf_.DataFolder());
    return Doubt::None;
}

void CTrobDoc::ApplyEarlier(InvoiceResultPtr answer, const std::string& requestId, MsgList& errors,
                            bool& screenFinished) {
    const std::u16string folder = conf_.DataFolder();
    const auto note = doc::RequestNote::Read(folder);
    const bool noted = note && note->requestId == requestId;
    const int record = noted ? note->record : 0;
    const double keptChange = change;
    if (record > 0 && record <= hdrSet.GetRecordCount()) {
        // The noted record, as stored, takes the answer.
        const bool onScreen = hdrSet.GetRecNo() == record && !finished;
        CTrobHdrSet set(folder, conf_.rec.registerNo);
        if (!set.LinesWhole(record)) {
            // Counted without its lines it would be sent without them: the
            // doubt stays, and the answer is printed nowhere yet.
            AddError(errors, u"Stavke računa za zahtev " + sys::fromUtf8(requestId) +
                                 u" nisu cele u datoteci kase; račun nije sačuvan.");
            Log(u"Potpisani račun nije sačuvan: stavke zapisa " + sys::fromUtf8(std::to_string(record)) +
                u" nisu cele, zahtev " + sys::fromUtf8(requestId) + u".");
            return;
        }
        set.GoTo(record);
        TROBHDR& h = set.Header();
        ApplyAnswer(answer, requestId, errors, h);
        try {
            set.WriteWithCounter(record);
        } catch (const MLib::FileError& e) {
            AddError(errors, e.ErrorMessage());
            Log(u"Potpisani račun nije sačuvan: račun " + h.GetInvoiceNo() + u", zahtev " +
                sys::fromUtf8(requestId) + u".");
            return;
        }
        pfr_.ConfirmStored(requestId);
        doc::RequestNote::Remove(folder);
        change = MLib::RoundTo(std::fabs(h.SumPayments(true)) - std::fabs(h.total), 2);
        PrintAnswer(*answer, 0, requestId, errors);
        change = keptChange;
        doc::PollLink();
        MsgList done = MakeMsgList(u"Prethodno slanje računa je ipak uspelo; račun je sačuvan i odštampan.", false,
                                   false, kSeverityWarning, true);
        errors.insert(errors.end(), done.begin(), done.end());
        if (onScreen) {
            LoadReceipt(record);
            finished = 1;
            screenFinished = true;
        }
        return;
    }
    // A copy, or an answer no record was noted for: printed, stored nowhere.
    TROBHDR scratch{};
    ApplyAnswer(answer, requestId, errors, scratch);
    pfr_.ConfirmStored(requestId);
    if (noted)
        doc::RequestNote::Remove(folder);
    change = 0;
    PrintAnswer(*answer, 1, requestId, errors);
    change = keptChange;
    MsgList told = MakeMsgList(u"Prethodni zahtev " + sys::fromUtf8(requestId) + u" je ipak potpisan: račun " +
                                   scratch.GetInvoiceNo() + u". Odštampan je; nije upisan ni u jedan račun.",
                               false, false, kSeverityWarning, true);
    errors.insert(errors.end(), told.begin(), told.end());
}

bool CTrobDoc::UnsignedReceiptMayGo() {
    bool screenFinished = false;
    return ResolveNotedDoubt(screenFinished) == Doubt::None;
}
