// CTrobDoc: having a receipt signed (or fetched again), the answer applied,
// "Request.dat" and the printout, and the invoice in doubt that a later
// call resolves.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/PfrHost.h"
#include "fiscal_client/rest/Base64Codec.h"
#include "fiscal_client/rest/Conversions.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "register_app/document/DocumentMessages.h"
#include "register_app/document/FetchedAnswer.h"
#include "register_app/document/PrintoutLines.h"
#include "register_app/document/ReceiptRequest.h"
#include "register_app/document/RequestNote.h"
#include "register_app/document/ScreenReceipt.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"

namespace model = io::swagger::client::model;
namespace api = io::swagger::client::api;

namespace {

constexpr size_t kMaxInvoiceNo = 29;
constexpr size_t kMaxRequestId = 39;

// Sign or time that reads.
bool ReadableTime(const model::InvoiceResult& r, int64_t& t) {
    try {
        t = api::DatetimeToTime(r.getSdcDateTime());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void CTrobDoc::ClearPrintout() {
    lastRequestId_.clear();
    printLines_.clear();
    qrImage_.clear();
}

std::shared_ptr<model::InvoiceRequest> CTrobDoc::BuildInvoiceRequest(int mode) {
    if (mode == 1) {
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId(sys::toUtf8(lastRequestId_));
        return request;
    }
    // The goods through the lookup of their own: the line being entered and
    // its goods stay as they are.
    std::vector<RbRecord> goodsOfLines;
    goodsOfLines.reserve(lines_->Lines().size());
    for (const TROBROP& line : lines_->Lines()) {
        rowGoods_.FindByAccountingNo(line.goods);
        goodsOfLines.push_back(rowGoods_.Rec());
    }
    const doc::RequestContext context{conf_.rec, conf_.training != 0, host_.LoggedInCashier(), softwareId_, taxRates_};
    return doc::ReceiptRequest(hdrSet_.Header(), lines_->Lines(), goodsOfLines, context, api::NewRequestId());
}

CTrobDoc::InvoiceResultPtr CTrobDoc::TakeAnswer(int mode, std::string& requestId, MsgList& errors, int noteRecord) {
    const std::shared_ptr<model::InvoiceRequest> request = BuildInvoiceRequest(mode);
    if (mode != 1)
        noCashier_ = request->cashierIsSet() ? 0 : 1;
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
        doc::LogError(u"PFR je u odgovoru naveo zahtev " + sys::fromUtf8(outcome.result->getRequestId()) + u" umesto poslatog " +
            sys::fromUtf8(requestId) + u".");
    if (requestId.size() > kMaxRequestId)
        requestId.resize(kMaxRequestId);
    return outcome.result;
}

bool CTrobDoc::ApplyAnswer(InvoiceResultPtr& answer, const std::string& requestId, MsgList& errors, TROBHDR& h,
                           AnswerOf of) {
    // A cache or a proxy may answer a fetch with another request's invoice:
    // nothing of it is taken.
    const TROBHDR* receipt = of == AnswerOf::FetchForNoReceipt ? nullptr : &h;
    const bool own = of == AnswerOf::Creation || doc::FetchedIsOwn(*answer, requestId, receipt);
    int64_t time = 0;
    bool timeRead = own && ReadableTime(*answer, time);
    std::u16string invoiceNo = own ? sys::fromUtf8(answer->getInvoiceNumber()) : u"";
    if (!own || answer->hasAnswerProblem() || !timeRead || invoiceNo.empty()) {
        // Once more by its own id; keep what reads best.
        auto request = std::make_shared<model::InvoiceRequest>();
        request->setRequestId(requestId);
        InvoiceResultPtr second = pfr_.SendInvoice(request).result;
        if (second && doc::FetchedIsOwn(*second, requestId, receipt)) {
            int64_t t2 = 0;
            if (!timeRead && ReadableTime(*second, t2)) {
                time = t2;
                timeRead = true;
            }
            if (invoiceNo.empty())
                invoiceNo = sys::fromUtf8(second->getInvoiceNumber());
            if (!own || !second->hasAnswerProblem())
                answer = second;
        }
    }
    if (invoiceNo.empty()) {
        // Signed or not, nothing here says which invoice it would be.
        doc::LogError(u"Broj računa nije pročitan iz odgovora PFR-a na zahtev " + sys::fromUtf8(requestId) +
                      (answer->hasAnswerProblem() ? u": " + sys::fromUtf8(answer->getAnswerProblem()) : u"") + u".");
        return false;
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
    h.sourceRecord = 0;  // its own number now, no longer stored unsigned
    return true;
}

void CTrobDoc::WriteRequestFile(const std::u16string& id) {
    char16_t record[kRequestRecordSize / 2] = {};
    std::memcpy(record, id.data(), std::min(id.size(), kMaxRequestId) * sizeof(char16_t));
    requestFile_.WriteRecord(record, 1);
}

void CTrobDoc::PrintAnswer(const model::InvoiceResult& answer, int mode, const std::string& requestId,
                           MsgList& errors) {
    if (pfr_.ChooseProcessor(false, true, false) == Processor::kLpfr && conf_.rec.lpfrPrints)
        return;
    ClearPrintout();
    if (mode != 1) {
        lastRequestId_ = sys::fromUtf8(requestId);
        try {
            WriteRequestFile(lastRequestId_);
        } catch (const MLib::FileError& e) {
            doc::AddError(errors, e.ErrorMessage());
        }
    }
    doc::JournalHeading heading;
    heading.fields[0] = sys::fromUtf8(answer.getTin());
    heading.fields[1] = sys::fromUtf8(answer.getBusinessName());
    heading.fields[2] = sys::fromUtf8(answer.getLocationName());
    heading.fields[3] = sys::fromUtf8(answer.getAddress());
    heading.fields[4] = sys::fromUtf8(answer.getDistrict());
    printLines_ = doc::ReceiptPrintLines(sys::fromUtf8(answer.getJournal()), heading, noCashier_ != 0, change_,
                                        sys::fromUtf8(answer.getInvoiceCounterExtension()));
    if (answer.verificationQRCodeIsSet()) {
        try {
            api::BinaryBuffer bytes = api::DecodeBase64(answer.getVerificationQRCode(), false);
            if (bytes.data && bytes.length > 0)
                qrImage_.assign(reinterpret_cast<const char*>(bytes.data), static_cast<size_t>(bytes.length));
        } catch (const std::exception&) {
            qrImage_.clear();  // printed without its picture
        }
    }
    const size_t before = errors.size();
    if (!host_.Print(printLines_, qrImage_, &errors)) {
        if (errors.size() == before)
            doc::AddError(errors, u"Štampač nije dostupan.");
        doc::AddError(errors, kNotPrintedText);
    }
}

bool CTrobDoc::FiscalizeInto(int mode, MsgList& errors) {
    if (mode == 0 && IsEmpty()) {
        doc::AddError(errors, CTrobDoc::kNoLinesText);
        return false;
    }
    std::string requestId;
    InvoiceResultPtr answer = TakeAnswer(mode, requestId, errors);
    if (!answer) {
        if (mode != 1 && !requestId.empty() && pfr_.PendingRequestId() == requestId)
            NoteDoubt(requestId, 0, errors);  // a copy: printed, stored nowhere
        return false;
    }
    if (!ApplyAnswer(answer, requestId, errors, hdrSet_.Header(),
                     mode == 1 ? AnswerOf::FetchForNoReceipt : AnswerOf::Creation)) {
        doc::AddError(errors, kUnreadCopyText + sys::fromUtf8(requestId));
        if (mode != 1 && pfr_.PendingRequestId() == requestId)
            NoteDoubt(requestId, 0, errors);  // the next request fetches it first
        return false;
    }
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

bool CTrobDoc::NoteDoubt(const std::string& requestId, int record, MsgList& errors) {
    doc::RequestNote note{requestId, record};
    if (note.Write(conf_.DataFolder()))
        return true;
    doc::AddError(errors, u"Nije uspelo beleženje računa čiji ishod slanja nije poznat (zahtev " +
                         sys::fromUtf8(requestId) + u").");
    return false;
}

// The client's removal is on the disk before the note's: a cut between them
// leaves a note without its request, which the next F9 drops as resolved,
// never a request without its note, whose answer the next sale would fetch
// and print as in no receipt. Where the client's removal may not last, the
// note stays with it.
void CTrobDoc::EndDoubt(const std::string& requestId) {
    if (pfr_.ConfirmStored(requestId))
        doc::RequestNote::Remove(conf_.DataFolder());
}

CTrobDoc::Doubt CTrobDoc::ResolveNotedDoubt(bool& screenFinished) {
    auto note = doc::RequestNote::Read(conf_.DataFolder());
    if (note && pfr_.PendingRequestId() != note->requestId) {
        doc::RequestNote::Remove(conf_.DataFolder());  // resolved elsewhere
        note.reset();
    }
    // A request in doubt without its note is a copy's (a receipt's is noted
    // before it leaves, and its note goes last): one killed while it was out
    // is fetched here too, so the request that follows is still sent.
    if (!note && pfr_.PendingRequestId().empty())
        return Doubt::None;
    InvoiceOutcome outcome = pfr_.ResolveDoubt();
    if (outcome.result) {
        MsgList errors;
        const bool ended = ApplyEarlier(outcome.result, outcome.requestId, errors, screenFinished);
        if (!errors.empty())
            GetPfrHost().ShowMessages(std::move(errors));
        return ended ? Doubt::Resolved : Doubt::Stands;
    }
    if (outcome.earlierRequest)
        return Doubt::Stands;  // the client has said so
    if (note)
        doc::RequestNote::Remove(conf_.DataFolder());
    return Doubt::None;
}

bool CTrobDoc::ApplyEarlier(InvoiceResultPtr answer, const std::string& requestId, MsgList& errors,
                            bool& screenFinished) {
    const std::u16string folder = conf_.DataFolder();
    const auto note = doc::RequestNote::Read(folder);
    const bool noted = note && note->requestId == requestId;
    const int record = noted ? note->record : 0;
    const double keptChange = change_;
    if (record > 0 && record <= hdrSet_.GetRecordCount()) {
        // The noted record, as stored, takes the answer.
        const bool onScreen = hdrSet_.GetRecNo() == record && !finished_;
        CTrobHdrSet set(folder, conf_.rec.registerNo);
        if (!set.LinesWhole(record)) {
            // Counted without its lines it would be sent without them: the
            // doubt stays, and the answer is printed nowhere yet.
            doc::AddError(errors, u"Stavke računa za zahtev " + sys::fromUtf8(requestId) +
                                 u" nisu cele u datoteci kase; račun nije sačuvan.");
            doc::LogError(u"Potpisani račun nije sačuvan: stavke zapisa " + sys::fromUtf8(std::to_string(record)) +
                u" nisu cele, zahtev " + sys::fromUtf8(requestId) + u".");
            return false;
        }
        set.GoTo(record);
        TROBHDR& h = set.Header();
        if (!ApplyAnswer(answer, requestId, errors, h, AnswerOf::FetchForReceipt)) {
            doc::AddError(errors, kUnknownOutcomeText + sys::fromUtf8(requestId));
            return false;
        }
        try {
            set.WriteWithCounter(record);
        } catch (const MLib::FileError& e) {
            doc::AddError(errors, e.ErrorMessage());
            doc::LogError(u"Potpisani račun nije sačuvan: račun " + h.GetInvoiceNo() + u", zahtev " +
                sys::fromUtf8(requestId) + u".");
            return false;
        }
        EndDoubt(requestId);
        change_ = MLib::RoundTo(std::fabs(h.SumPayments(true)) - std::fabs(h.total), 2);
        PrintAnswer(*answer, 0, requestId, errors);
        if (TakesCopy(h) || h.cardCustomer != 0) {
            // As after a receipt paid at once; the receipt on screen stays.
            try {
                ScreenReceipt screen(*this);
                LoadReceipt(record);
                hdrSet_.Header().cardCustomer = h.cardCustomer;  // loading leaves the card to the payment
                FinishSigned(errors);
            } catch (const MLib::FileError& e) {
                doc::AddError(errors, e.ErrorMessage());
            }
        }
        change_ = keptChange;
        host_.PollLink();
        MsgList done = MakeMsgList(u"Prethodno slanje računa je ipak uspelo; račun je sačuvan i odštampan.", false,
                                   false, kSeverityWarning, true);
        errors.insert(errors.end(), done.begin(), done.end());
        if (onScreen) {
            LoadReceipt(record);
            finished_ = 1;
            screenFinished = true;
        }
        return true;
    }
    // A copy, or an answer no record was noted for: printed, stored nowhere.
    TROBHDR scratch{};
    if (!ApplyAnswer(answer, requestId, errors, scratch, AnswerOf::FetchForNoReceipt)) {
        doc::AddError(errors, kUnreadCopyText + sys::fromUtf8(requestId));
        return false;
    }
    if (noted)
        EndDoubt(requestId);
    else
        pfr_.ConfirmStored(requestId);  // the note is another request's
    change_ = 0;
    PrintAnswer(*answer, 1, requestId, errors);
    change_ = keptChange;
    MsgList told = MakeMsgList(u"Prethodni zahtev " + sys::fromUtf8(requestId) + u" je ipak potpisan: račun " +
                                   scratch.GetInvoiceNo() + u". Odštampan je; nije upisan ni u jedan račun.",
                               false, false, kSeverityWarning, true);
    errors.insert(errors.end(), told.begin(), told.end());
    return true;
}

bool CTrobDoc::UnsignedReceiptMayGo() {
    bool screenFinished = false;
    return ResolveNotedDoubt(screenFinished) == Doubt::None;
}
