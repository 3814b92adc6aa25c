/*
 * Turns the host's configuration into one REST client per fiscal processor, probes both, picks one
 * and runs every fiscal call through the one picked. The Init methods must come first, because a
 * processor without a client never counts as usable. Probes and PIN checks leave their results in
 * the availability and PIN fields, which the choice and the reporting then read. A failed call is
 * caught where it is made and ends as message items handed to the host. Sending an invoice writes
 * a doubt record first and settles an older one before that; a finished send stays in doubt until
 * the caller confirms it.
 */
#include "fiscal_client/processor/CPfrClient.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cpprest/base_uri.h>

#include "fiscal_client/api/InvoicesApi.h"
#include "fiscal_client/api/StatusApi.h"
#include "fiscal_client/api/VerifyPin.h"
#include "fiscal_client/processor/CMsgLogFile.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/processor/FailureText.h"
#include "fiscal_client/processor/PfrHost.h"
#include "fiscal_client/rest/ClientCertificate.h"
#include "fiscal_client/rest/Conversions.h"
#include "fiscal_client/rest/ProcessorErrorBody.h"
#include "platform/sys/cert_store.h"
#include "platform/sys/pkcs12.h"
#include "platform/sys/utf.h"

using namespace io::swagger::client;

namespace {

constexpr std::u16string_view kNoProcessorText = u"Nedostupni su i virtuelni i lokalni procesor fiskalnih računa";
constexpr std::u16string_view kBadAddressText = u"Neispravna adresa PFR-a: ";
constexpr std::u16string_view kVpfrNotHttpsText = u"Adresa VPFR-a mora počinjati sa https://.";
constexpr std::u16string_view kTaxRatesText = u"Nije uspelo učitavanje poreskih stopa sa PFR-a.";
constexpr std::u16string_view kEnvironmentText = u"Nije uspelo učitavanje parametara poreske uprave sa PFR-a.";
constexpr std::u16string_view kPinAnswerText = u"Neočekivan odgovor na proveru PIN koda.";
constexpr std::u16string_view kEarlierUnknownText = u"Nije poznat ishod prethodnog slanja računa na PFR.";
constexpr std::u16string_view kNotRecordedText = u"Nije uspelo beleženje zahteva pre slanja računa na PFR.";
constexpr std::u16string_view kDetailText = u"Tehnički opis: ";

// Secrets leave memory wiped, whatever path the operation takes.
template <class S>
class Wiped {
public:
    explicit Wiped(S text) : text_(std::move(text)) {}
    // OPENSSL_cleanse is used because a plain memset on memory about to be freed may be optimized
    // away. The size is in bytes, so a four-character UTF-16 text wipes 8 bytes. sizeof does not
    // evaluate text_[0], so an empty text is no problem.
    ~Wiped() { OPENSSL_cleanse(text_.data(), text_.size() * sizeof(text_[0])); }
    // Copying is forbidden so that each wrapper wipes the one buffer it owns.
    Wiped(const Wiped&) = delete;
    Wiped& operator=(const Wiped&) = delete;
    const S& get() const { return text_; }

private:
    S text_;
};

std::u16string Wide(const std::string& text) { return sys::fromUtf8(text); }

std::u16string WithId(std::u16string_view text, const std::string& id) {
    return std::u16string(text) + u" ID zahteva: " + Wide(id);
}

web::http::client::http_client_config HttpConfig() {
    web::http::client::http_client_config http;
    // The time-out is read when a client is built, so a changed setting takes effect at the next
    // InitVpfr or InitLpfr.
    http.set_timeout(std::chrono::duration_cast<std::chrono::microseconds>(GetPfrHost().RequestTimeout()));
    return http;
}

// Only these codes put a mark on the stored PIN. Any other failure, such as a time-out, leaves it
// free to be sent automatically again.
bool IsRejectedPinCode(int code) { return code == 2100 || code == 2806; }

// The digest the mark of a rejected PIN keeps: of the stored, scrambled
// field, so the mark alone gives nothing away and a new PIN no longer matches.
std::string FieldDigest(const std::u16string& field) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const std::string bytes = sys::toUtf8(field);
    if (!EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr))
        return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < size; ++i) {
        // High half first, so the byte 0xAF becomes "af" and the 32 bytes of a SHA-256 digest
        // become 64 characters.
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// "<code> <digest>": the code gives the cashier's prompt its reason line.
std::string PinMark(int code, const std::u16string& field) {
    // The single blank matters: StoredPinRejected compares all that follows the first one, while
    // CheckPin hands the whole mark to ReadProcessorCode to get the code in front.
    return std::to_string(code) + " " + FieldDigest(field);
}

// Whether a failed invoice creation cannot have been signed: the processor
// refused it (4xx), or the request never reached it (no connection, no
// address, no TLS session). A time-out, a lost connection, an answer that
// does not read or a 5xx may come after the signing.
bool NothingSigned(const std::exception_ptr& error) {
    // SendInvoice drops the doubt record when this is true, so a case that is not certain must
    // give false; a wrong true could let the same sale be signed twice. A status of 404 gives
    // true, 500 gives false.
    const FailureDescription failure = DescribeFailure(error);
    return failure.kind == CallFailure::Unreachable ||
           (failure.kind == CallFailure::Refused && failure.status >= 400 && failure.status <= 499);
}

// The processor's own word that it holds no invoice under the id fetched: a
// 404 that carries its error answer, whatever its "modelState" lists. A 404
// from anything in front of it (a proxy's page, an empty or other body) says
// nothing about the invoice.
bool HoldsNoInvoice(const std::exception_ptr& error) {
    try {
        // An exception_ptr can only be examined by throwing it again. Anything that is not an
        // ApiException falls to the second handler and counts as "not known", which keeps the
        // doubt.
        std::rethrow_exception(error);
    } catch (const api::ApiException& e) {
        return e.error_code().value() == 404 && api::CarriesProcessorErrorAnswer(e);
    } catch (...) {
    }
    return false;
}

// The processor asks for the PIN before it signs (its security element was
// unlocked again, say): a refusal whose codes include 1500.
bool AsksForPin(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::ApiException& e) {
        // One entry with 1500 is enough, whatever else the body lists. An error while reading the
        // body counts as no request for the PIN.
        for (const auto& entry : api::ReadProcessorErrorBody(e))
            if (api::ReadProcessorCode(entry.code) == 1500)
                return true;
    } catch (...) {
    }
    return false;
}

}  // namespace

// The table is held by reference and must outlive this object. No client is built here, so nothing
// is usable until InitVpfr or InitLpfr has run.
CPfrClient::CPfrClient(CTaxRateTable& taxRates, std::u16string pendingFolder)
    : taxRates_(taxRates), pending_(std::move(pendingFolder)) {}

CPfrClient::~CPfrClient() {
    ReleaseVpfr();
    ReleaseLpfr();
}

void CPfrClient::ReleaseVpfr() {
    // The client goes before the credential it was configured with. The availability value stays
    // as it was; Usable tests the client pointer as well, so a stale 1 does no harm.
    vpfrClient_.reset();
    credential_.reset();
}

void CPfrClient::ReleaseLpfr() { lpfrClient_.reset(); }

void CPfrClient::ReportText(const std::u16string& text, int processor, bool silent, bool blocking) {
    // A negative processor means the message concerns neither one, and the item keeps its default.
    // kNoProcessor is 0 and is therefore written into the item.
    MsgList list = MakeMsgList(text, silent, blocking, kSeverityError, true);
    if (processor >= 0)
        list.front().processor = processor;
    GetPfrHost().ShowMessages(std::move(list));
}

bool CPfrClient::InitVpfr(bool silent) {
    // The old client goes first and the new one is assigned only at the end, so every early return
    // leaves the register without a VPFR client rather than with one built from old settings.
    ReleaseVpfr();
    PfrHost& host = GetPfrHost();
    const PfrConfig config = host.Config();
    const std::string url = sys::toUtf8(config.vpfrUrl);
    // The address is validated before web::uri parses it below, since that constructor throws on a
    // malformed one.
    if (url.empty() || !web::uri::validate(url)) {
        ReportText(std::u16string(kBadAddressText) + config.vpfrUrl, -1, silent);
        return false;
    }
    // Checked before the certificate password and the PAC are fetched, so a refused address never
    // gets as far as the secrets.
    if (web::uri(url).scheme() != "https") {
        ReportText(std::u16string(kVpfrNotHttpsText), -1, silent);
        return false;
    }
    sys::CredentialResult found;
    // Any certSource but 0 looks the certificate up in the store by issuer and serial number; 0
    // imports the PFX file with its password.
    if (config.certSource != 0) {
        found = sys::FindInCertStore(host.CertStoreFolder(), sys::toUtf8(config.certIssuer), config.certSerial);
    } else {
        // The UTF-16 and the UTF-8 form are two separate buffers, so each needs its own wrapper.
        // The same pairing is used for the PAC below.
        const Wiped<std::u16string> wide(host.Secret(PfrSecret::CertPassword));
        const Wiped<std::string> password(sys::toUtf8(wide.get()));
        found = sys::ImportPfxFile(sys::toUtf8(config.certFile), password.get());
    }
    if (!found.credential) {
        ReportText(Wide(found.error), -1, silent);
        return false;
    }
    auto apiConfig = std::make_shared<api::ApiConfiguration>();
    apiConfig->setBaseUrl(url);
    auto http = HttpConfig();
    api::AttachClientCredential(http, found.credential, host.ExtraTrustAnchor());
    apiConfig->setHttpConfig(http);
    apiConfig->setAnswerLimit(host.AnswerLimit());
    apiConfig->setRequireHttps(true);
    {
        // The inner block ends the life of both local PAC texts here instead of at the end of the
        // method.
        const Wiped<std::u16string> wide(host.Secret(PfrSecret::Pac));
        const Wiped<std::string> pac(sys::toUtf8(wide.get()));
        apiConfig->setDefaultHeader("PAC", pac.get());
    }
    credential_ = found.credential;
    vpfrClient_ = std::make_shared<api::ApiClient>(apiConfig);
    return true;
}

void CPfrClient::InitLpfr() {
    ReleaseLpfr();
    const PfrConfig config = GetPfrHost().Config();
    // An empty address means that no local processor is set up, which is not an error, so nothing
    // is reported. A malformed one is.
    if (config.lpfrUrl.empty())
        return;
    const std::string url = sys::toUtf8(config.lpfrUrl);
    if (!web::uri::validate(url)) {
        ReportText(std::u16string(kBadAddressText) + config.lpfrUrl, -1, false);
        return;
    }
    auto apiConfig = std::make_shared<api::ApiConfiguration>();
    apiConfig->setBaseUrl(url);
    apiConfig->setHttpConfig(HttpConfig());
    apiConfig->setAnswerLimit(GetPfrHost().AnswerLimit());
    lpfrClient_ = std::make_shared<api::ApiClient>(apiConfig);
}

std::shared_ptr<api::ApiClient> CPfrClient::ClientOf(int processor) const {
    return processor == kVpfr ? vpfrClient_ : processor == kLpfr ? lpfrClient_ : nullptr;
}

bool CPfrClient::Usable(int processor) const {
    // The vpfrUsed switch is read from the configuration on every call, so turning the VPFR off
    // takes effect without releasing its client.
    if (processor == kVpfr)
        return vpfrClient_ && vpfrAvailable_ != 0 && GetPfrHost().Config().vpfrUsed;
    if (processor == kLpfr)
        return lpfrClient_ && lpfrAvailable_ != 0;
    return false;
}

std::unique_ptr<api::InvoicesApi> CPfrClient::MakeInvoicesApi(int processor) const {
    return std::make_unique<api::InvoicesApi>(ClientOf(processor));
}

std::unique_ptr<api::StatusApi> CPfrClient::MakeStatusApi(int processor) const {
    return std::make_unique<api::StatusApi>(ClientOf(processor));
}

bool CPfrClient::CheckVpfr(bool silent) {
    // The previous value is kept so that ReportErrorBody can tell a processor just lost (1, then
    // 0) from one that was already down (0, then 0).
    vpfrAvailablePrev_ = vpfrAvailable_;
    // Set to 0 before the call, not in the handler, because the report made there already reads
    // the new value.
    vpfrAvailable_ = 0;
    if (!GetPfrHost().Config().vpfrUsed || !vpfrClient_)
        return false;
    try {
        // get() waits for the answer and throws the call's failure here. The answer's content is
        // not used: answering at all is what counts.
        MakeStatusApi(kVpfr)->statusAttention().get();
        vpfrAvailable_ = 1;
    } catch (...) {
        ReportApiError(std::current_exception(), kVpfr, silent);
    }
    return vpfrAvailable_ != 0;
}

bool CPfrClient::CheckLpfr(bool silent) {
    if (!lpfrClient_) {
        lpfrAvailable_ = 0;
        return false;
    }
    lpfrAvailablePrev_ = lpfrAvailable_;
    // A silent check tries the PIN only while it has never been tried (-1). After a failed attempt
    // the state is no longer -1, so periodic silent checks do not send it or prompt for it again.
    if (!silent || pinState_ == -1) {
        // CheckPin gives up when Usable says no, so a 0 left by an earlier check would otherwise
        // keep the PIN from ever being verified again.
        lpfrAvailable_ = 1;  // lets the PIN check proceed, before the attention call
        EnsurePin(silent);
    }
    lpfrAvailable_ = 0;
    try {
        MakeStatusApi(kLpfr)->statusAttention().get();
        // An answer alone is not enough: without PIN state 100 the LPFR stays at 0, so a later
        // choice does not pick it.
        if (pinState_ == 100)
            lpfrAvailable_ = 1;
    } catch (...) {
        ReportApiError(std::current_exception(), kLpfr, silent);
    }
    return lpfrAvailable_ != 0;
}

bool CPfrClient::EnsurePin(bool silent) { return pinState_ == 100 || CheckPin(silent); }

bool CPfrClient::StoredPinRejected() const {
    const std::string mark = GetPfrHost().RejectedPinMark();
    // An empty mark has no blank and so counts as not rejected.
    const size_t blank = mark.find(' ');
    return blank != std::string::npos &&
           mark.substr(blank + 1) == FieldDigest(GetPfrHost().StoredPinField());
}

bool CPfrClient::CheckPin(bool silent) {
    // From here on the state is "tried, not verified". Every early return leaves 0, so EnsurePin
    // tries again while a silent CheckLpfr does not.
    pinState_ = 0;
    if (!Usable(kLpfr))
        return false;
    PfrHost& host = GetPfrHost();
    if (!StoredPinRejected()) {
        const Wiped<std::u16string> pin(host.Secret(PfrSecret::LpfrPin));
        return SendPin(pin.get(), silent, false);
    }
    // The stored PIN was refused: sending it again counts towards locking the
    // security element, so only a PIN the cashier types goes out, once.
    MsgItem reason;
    // This item is never shown itself. It is completed only to obtain the text for the code in the
    // mark, which becomes the reason line of the prompt.
    reason.code = api::ReadProcessorCode(host.RejectedPinMark());
    reason.pinContext = 1;
    reason.processor = kLpfr;
    MsgList reasonList{reason};
    CompleteProcessorCodes(reasonList);
    const auto typed = host.AskPin(MessageLine(reasonList.front()));
    // A cancelled prompt sends nothing and leaves the PIN state at 0.
    if (!typed)
        return false;
    const Wiped<std::u16string> pin(*typed);
    // Passing typed as true keeps a mistyped PIN from being held against the stored one, whose
    // mark is already set.
    return SendPin(pin.get(), silent, true);
}

bool CPfrClient::SendPin(const std::u16string& pin, bool silent, bool typed) {
    PfrHost& host = GetPfrHost();
    int code = 0;
    try {
        const Wiped<std::string> narrow(sys::toUtf8(pin));
        auto answer = api::VerifyPin(lpfrClient_).VrfPin(narrow.get()).get();
        // A missing answer is read as an empty text and then handled like any other code that is
        // not 100.
        code = api::ReadProcessorCode(answer ? answer->getValue() : "");
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        try {
            std::rethrow_exception(error);
        } catch (const api::ApiException& e) {
            // A refusal can also arrive as an error body instead of a normal answer, so the mark
            // has to be set on this path too.
            for (const auto& entry : api::ReadProcessorErrorBody(e))
                if (IsRejectedPinCode(api::ReadProcessorCode(entry.code)) && !typed)
                    host.SetRejectedPinMark(PinMark(api::ReadProcessorCode(entry.code), host.StoredPinField()));
        } catch (...) {
        }
        ReportApiError(error, kLpfr, false);
        return false;
    }
    // Whatever code came back is kept, but the other methods accept only 100 as verified.
    pinState_ = code;
    if (code == 100) {
        // A typed PIN that could not be stored leaves the refused one in the
        // record: its mark stays, so it is never sent by itself.
        if (!typed || host.StorePin(pin))
            host.SetRejectedPinMark("");
        return true;
    }
    if (IsRejectedPinCode(code) && !typed)
        host.SetRejectedPinMark(PinMark(code, host.StoredPinField()));
    MsgItem item;
    item.code = code;
    item.pinContext = 1;
    item.silent = silent;
    // CompleteProcessorCodes supplies text and severity for processor codes only, so any other
    // answer brings its own here.
    if (!IsProcessorCode(code)) {
        item.severity = kSeverityError;
        item.fallbackText = kPinAnswerText;
    }
    host.ShowMessages({item});
    return false;
}

int CPfrClient::ChooseProcessor(bool refresh, bool silent, bool quiet) {
    // silent reaches only the two checks. The message about having no processor is shown and
    // blocks regardless; only quiet suppresses it, together with the indicator.
    if (refresh) {
        CheckVpfr(silent);
        CheckLpfr(silent);
    }
    // The second choice steps in when the preferred one is not usable: with vpfrPrimary set, the
    // VPFR at 0 and the LPFR at 1, the result is kLpfr.
    const bool vpfr = Usable(kVpfr), lpfr = Usable(kLpfr);
    int chosen;
    if (GetPfrHost().Config().vpfrPrimary)
        chosen = vpfr ? kVpfr : lpfr ? kLpfr : kNoProcessor;
    else
        chosen = lpfr ? kLpfr : vpfr ? kVpfr : kNoProcessor;
    if (!quiet) {
        GetPfrHost().SetProcessorIndicator(chosen);
        if (chosen == kNoProcessor)
            ReportText(std::u16string(kNoProcessorText), -1, false, true);
    }
    return chosen;
}

ProcessorState CPfrClient::CurrentProcessorState() {
    // No refresh and quiet, so asking for the state causes no network call, no message and no
    // change of the indicator.
    return {ChooseProcessor(false, true, true), Usable(kVpfr), Usable(kLpfr)};
}

bool CPfrClient::EnsureReady(bool silent, bool forcePin) {
    int p = ChooseProcessor(true, silent, false);
    if (p != kLpfr)
        return p != kNoProcessor;
    // After the refresh the LPFR is chosen only with PIN state 100, so EnsurePin returns at once.
    // forcePin calls CheckPin instead, which verifies the PIN anew.
    if (forcePin ? CheckPin(silent) : EnsurePin(silent))
        return true;
    p = ChooseProcessor(true, silent, false);
    // The PIN check failed, so only a switch to the VPFR counts as ready.
    return p == kVpfr;
}

bool CPfrClient::LoadTaxRates(bool silent) {
    const int p = ChooseProcessor(false, silent, false);
    if (p == kNoProcessor)
        return false;
    try {
        auto status = MakeStatusApi(p)->statusGetStatus().get();
        auto group = status && status->currentTaxRatesIsSet() ? status->getCurrentTaxRates() : nullptr;
        if (!group)
            throw std::runtime_error("no current tax-rate group");
        // The date is converted before Fill is called, so a date that cannot be read leaves the
        // table untouched.
        const int64_t validFrom = api::DatetimeToTime(group->getValidFrom());
        taxRates_.Fill(group->getTaxCategories(), validFrom);
        return true;
    } catch (const web::http::http_exception&) {
        ReportApiError(std::current_exception(), p, silent);
    } catch (...) {
        // An answer the table cannot be filled from leaves the old rates.
        ReportText(std::u16string(kTaxRatesText), p, silent);
    }
    return false;
}

bool CPfrClient::LoadEnvironment(bool silent) {
    const int p = ChooseProcessor(false, silent, false);
    if (p == kNoProcessor)
        return false;
    try {
        auto params = MakeStatusApi(p)->statusGetTaxAuthorityParams().get();
        if (params)
            (void)params->getOrganizationName();
        return true;
    } catch (const web::http::http_exception&) {
        ReportApiError(std::current_exception(), p, silent);
    } catch (...) {
        ReportText(std::u16string(kEnvironmentText), p, silent);
    }
    return false;
}

bool CPfrClient::ReportApiError(std::exception_ptr error, int processor, bool silent) {
    try {
        // Three outcomes: an ApiException with error entries is reported by its codes; one without
        // entries, or any other exception, such as a lost connection, falls through to the general
        // description below.
        std::rethrow_exception(error);
    } catch (const api::ApiException& e) {
        // Processors send their own codes in the body of a 4xx, never as the status.
        if (e.error_code().value() >= 400 && !api::ReadProcessorErrorBody(e).empty())
            return !ReportErrorBody(e, silent);
    } catch (...) {
    }
    ReportFailure(DescribeFailure(error), processor, silent);
    return true;
}

void CPfrClient::ReportFailure(const FailureDescription& failure, int processor, bool silent) {
    ReportWithDetail(CashierText(failure, processor), failure, processor, silent);
}

void CPfrClient::ReportWithDetail(const std::u16string& text, const FailureDescription& failure, int processor,
                                  bool silent) {
    MsgList list = MakeMsgList(text, silent, false, kSeverityError, true);
    MsgList detail = MakeMsgList(std::u16string(kDetailText) + Wide(failure.technical), true, false,
                                 kSeverityNone, true);
    // The technical text is a second item, silent whatever the first one is.
    list.push_back(detail.front());
    if (processor >= 0)
        for (auto& item : list)
            item.processor = processor;
    GetPfrHost().ShowMessages(std::move(list));
}

bool CPfrClient::ReportErrorBody(const ApiException& error, bool silent) {
    // A processor that answered its previous check has just been lost.
    const auto lost = [](int now, int previous) { return now == 0 && previous != 0 && previous != -1; };
    // A silent check speaks up once when a processor is lost: 1 then 0 is shown, the next 0 after
    // 0 stays silent. A previous -1 was never an answer, so it does not count as a loss.
    if (silent && (lost(vpfrAvailable_, vpfrAvailablePrev_) || lost(lpfrAvailable_, lpfrAvailablePrev_)))
        silent = false;
    const auto entries = api::ReadProcessorErrorBody(error);
    if (entries.empty()) {
        ReportFailure(DescribeFailure(std::make_exception_ptr(error)), -1, silent);
        return false;
    }
    MsgList kept;
    for (const auto& entry : entries) {
        MsgItem item;
        item.silent = silent;
        item.fallbackText = Wide(entry.message);
        item.fieldName = Wide(entry.property);
        item.code = api::ReadProcessorCode(entry.code);
        if (!IsProcessorCode(item.code))
            item.severity = kSeverityError;
        // The guard lets 1500 alternate: at 0 the entry starts a PIN check and is dropped, at 1 it
        // is kept as a message and the guard returns to 0. With two such entries in one body the
        // first is dropped and the second shown.
        if (item.code == 1500) {
            if (pinRetryGuard_ == 0) {
                CheckPin(true);
                pinRetryGuard_ = 1;
                continue;
            }
            pinRetryGuard_ = 0;
        }
        kept.push_back(std::move(item));
    }
    // Every entry was a 1500 that turned into a PIN check. ReportApiError inverts this result, so
    // its callers know that nothing was displayed.
    if (kept.empty())
        return true;
    GetPfrHost().ShowMessages(std::move(kept));
    return false;
}

InvoiceOutcome CPfrClient::ResolvePending(int processor) {
    InvoiceOutcome earlier;
    // The id is copied first, since the messages below need it and the record may be cleared on
    // the way.
    earlier.requestId = pending_.Id();
    earlier.earlierRequest = true;
    // Only the processor the request went to can say whether it signed it;
    // an old record that does not say meant the one in use.
    if (pending_.Processor() != kNoProcessor)
        processor = pending_.Processor();
    // There is no switch to the other processor here, since its answer would prove nothing about
    // this request. The doubt stays and blocks new invoices until the right one is usable.
    if (!Usable(processor)) {
        ReportText(WithId(kEarlierUnknownText, earlier.requestId), processor, false);
        return earlier;
    }
    try {
        // The record is not cleared on success: the caller has to store the invoice and then call
        // ConfirmStored.
        earlier.result = MakeInvoicesApi(processor)->invoicesGetSignedInvoice(earlier.requestId).get();
        return earlier;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (HoldsNoInvoice(error)) {
            pending_.Clear();  // never signed: the new invoice may go
            // The empty outcome has earlierRequest false, which is how SendInvoice knows it may go
            // on with the new invoice.
            return {};
        }
        ReportWithDetail(WithId(kEarlierUnknownText, earlier.requestId), DescribeFailure(error), processor, false);
    }
    return earlier;
}

InvoiceOutcome CPfrClient::SendInvoice(const std::shared_ptr<InvoiceRequest>& request) {
    const int p = ChooseProcessor(false, true, false);
    if (p == kNoProcessor || !request)
        return {};
    if (pending_.InDoubt()) {
        // While the earlier request is unsettled, or its answer is being handed over, the new
        // invoice is not sent. The caller has to call again for it.
        InvoiceOutcome earlier = ResolvePending(p);
        if (earlier.earlierRequest)
            return earlier;
    }
    InvoiceOutcome outcome;
    auto invoices = MakeInvoicesApi(p);
    // A request without an invoice type only fetches an invoice already signed under its id.
    // Nothing can be signed by that, so no doubt record is written.
    if (request->getInvoiceType().empty()) {
        outcome.requestId = request->getRequestId();
        try {
            outcome.result = invoices->invoicesGetSignedInvoice(outcome.requestId).get();
        } catch (...) {
            ReportApiError(std::current_exception(), p, false);
            ReportText(WithId(u"Potpisani račun nije preuzet sa PFR-a.", outcome.requestId), p, true);
        }
        return outcome;
    }
    // The id is written into the caller's own request, and an id already there is kept, so a
    // repeat by the caller goes out under the same one.
    if (request->getRequestId().empty())
        request->setRequestId(api::NewRequestId());
    outcome.requestId = request->getRequestId();
    // A processor that asks for the PIN (its security element was unlocked
    // again) gets it, and the same invoice once more under the same id, so a
    // second signing is never possible.
    for (bool pinAsked = false;; pinAsked = true) {
        // The record must exist before the call leaves; if it cannot be written, nothing is sent.
        // A second pass writes it again because the refusal before it cleared it.
        if (!pending_.Put(outcome.requestId, p)) {
            ReportText(WithId(kNotRecordedText, outcome.requestId), p, false);
            return outcome;
        }
        // Stays empty when invoicesCreateInvoice throws before it returns a task; the handler then
        // treats the invoice as not signed.
        std::optional<pplx::task<std::shared_ptr<model::InvoiceResult>>> call;
        try {
            call = invoices->invoicesCreateInvoice(request);
            outcome.result = call->get();
            // Without this reset the next 1500 from any call would be shown instead of starting a
            // PIN check.
            if (pinAsked)
                pinRetryGuard_ = 0;
            return outcome;  // in doubt until the caller has stored it
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const bool signedNot = !call || NothingSigned(error);
            if (signedNot)
                pending_.Clear();
            // Example: the first pass is refused with 1500, the doubt is cleared, the PIN is
            // accepted and the second pass sends again. If that is refused with 1500 too, pinAsked
            // prevents a third pass and the guard at 1 makes the code visible.
            if (signedNot && !pinAsked && p == kLpfr && AsksForPin(error)) {
                pinRetryGuard_ = 1;  // a 1500 after this PIN is the cashier's to see
                if (CheckPin(false))
                    continue;
            }
            const bool shown = ReportApiError(error, p, false);
            if (pinAsked)
                pinRetryGuard_ = 0;
            // Logged beside the cause; shown only when nothing else says why.
            ReportText(WithId(signedNot ? u"Račun nije potpisan." : u"Nije poznat ishod slanja računa na PFR.",
                              outcome.requestId),
                       p, shown);
        }
        return outcome;
    }
}

InvoiceOutcome CPfrClient::ResolveDoubt() {
    if (!pending_.InDoubt())
        return {};
    const int p = ChooseProcessor(false, true, false);
    // Without a usable processor the question cannot be asked, so the doubt is left in place and
    // the outcome carries the id but no result.
    if (p == kNoProcessor) {
        InvoiceOutcome unknown;
        unknown.earlierRequest = true;
        unknown.requestId = pending_.Id();
        ReportText(WithId(kEarlierUnknownText, unknown.requestId), p, false);
        return unknown;
    }
    return ResolvePending(p);
}

bool CPfrClient::ConfirmStored(const std::string& requestId) {
    // Confirming another id must not end the current doubt: with B in doubt, a confirmation of A
    // returns true and leaves B recorded.
    if (requestId.empty() || pending_.Id() != requestId)
        return true;
    // A false result reaches the caller, who must then keep its own data and confirm again later.
    return pending_.Clear();
}
