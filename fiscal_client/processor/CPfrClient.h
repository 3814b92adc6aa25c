#pragma once
// The register's one connection to the fiscal processors: the virtual one
// (VPFR, client certificate and "PAC" header, https only) and the local one
// (LPFR, unlocked with a PIN). Builds a REST client for each from the host's
// configuration, checks which answers, chooses one by the configured
// priority, verifies the PIN, loads the tax rates and sends invoices. Every
// failure becomes a message item through the host; no operation throws.
//
// Processor in use: 0 none, 1 VPFR, 2 LPFR. Availability: -1 not tested,
// 0 unavailable, 1 available; every value but 0 counts as available, but a
// processor without a client never does.
//
// A PIN the processor rejected (2100, 2806) is never sent again by itself,
// since repeated wrong PINs lock the security element: the cashier is asked
// instead. The mark survives a restart and clears when the stored PIN
// changes.
//
// An invoice is put in doubt (PendingRequest) before it leaves, and stays so
// until nothing can have been signed or the caller has stored the answer
// (ConfirmStored); while it is in doubt the next invoice fetches it first.
#include <exception>
#include <memory>
#include <string>

#include "fiscal_client/models/InvoiceRequest.h"
#include "fiscal_client/models/InvoiceResult.h"
#include "fiscal_client/processor/FailureText.h"
#include "fiscal_client/processor/PendingRequest.h"
#include "fiscal_client/processor/ProcessorState.h"
#include "fiscal_client/rest/ApiClient.h"
#include "fiscal_client/rest/ApiException.h"
#include "platform/sys/client_credential.h"

class CTaxRateTable;

namespace io::swagger::client::api {
class InvoicesApi;
class StatusApi;
}  // namespace io::swagger::client::api

// What SendInvoice gives back.
struct InvoiceOutcome {
    // The signed invoice, possibly flagged as read in part; null when nothing
    // was signed that this call knows of.
    std::shared_ptr<io::swagger::client::model::InvoiceResult> result;
    // The answer belongs to an earlier request that was in doubt, not to the
    // one passed: the caller stores it as that receipt and sends again.
    bool earlierRequest = false;
    std::string requestId;
};

class CPfrClient : public ProcessorStateSource {
public:
    using ApiClient = io::swagger::client::api::ApiClient;
    using ApiException = io::swagger::client::api::ApiException;
    using InvoiceRequest = io::swagger::client::model::InvoiceRequest;

    // The table LoadTaxRates fills; pendingFolder "" is the data folder.
    explicit CPfrClient(CTaxRateTable& taxRates, std::u16string pendingFolder = {});
    ~CPfrClient() override;
    CPfrClient(const CPfrClient&) = delete;
    CPfrClient& operator=(const CPfrClient&) = delete;

    bool InitVpfr(bool silent);
    void InitLpfr();
    int ChooseProcessor(bool refresh, bool silent, bool quiet);
    bool EnsureReady(bool silent, bool forcePin);
    bool CheckPin(bool silent);
    bool LoadTaxRates(bool silent);
    bool LoadEnvironment(bool silent);
    InvoiceOutcome SendInvoice(const std::shared_ptr<InvoiceRequest>& request);
    // Fetches the invoice in doubt, if any: earlierRequest with its answer
    // when it was signed; an empty outcome when it was not or none is in
    // doubt (the doubt ends); earlierRequest without an answer while the
    // outcome stays unknown (reported).
    InvoiceOutcome ResolveDoubt();
    // The answer to requestId is stored: its doubt ends. True once no doubt
    // over it is left on the disk; only then may the caller drop what it
    // keeps beside the doubt, so a power cut never leaves the doubt alone.
    bool ConfirmStored(const std::string& requestId);

    bool CheckVpfr(bool silent);
    bool CheckLpfr(bool silent);
    bool EnsurePin(bool silent);
    // Reports a failed call; false when nothing was kept to show (a first
    // 1500 turned into a PIN check).
    bool ReportApiError(std::exception_ptr error, int processor, bool silent);
    // True when no item was kept (a first 1500 turned into a PIN check).
    bool ReportErrorBody(const ApiException& error, bool silent);
    void ReleaseVpfr();
    void ReleaseLpfr();
    std::unique_ptr<io::swagger::client::api::InvoicesApi> MakeInvoicesApi(int processor) const;
    std::unique_ptr<io::swagger::client::api::StatusApi> MakeStatusApi(int processor) const;

    ProcessorState CurrentProcessorState() override;

    int VpfrAvailable() const { return vpfrAvailable_; }
    int LpfrAvailable() const { return lpfrAvailable_; }
    int PinState() const { return pinState_; }
    bool HasVpfrClient() const { return vpfrClient_ != nullptr; }
    bool HasLpfrClient() const { return lpfrClient_ != nullptr; }
    const std::string& PendingRequestId() const { return pending_.Id(); }
    // Whether the stored PIN is the one the processor last rejected.
    bool StoredPinRejected() const;

private:
    std::shared_ptr<ApiClient> ClientOf(int processor) const;
    bool Usable(int processor) const;
    void ReportText(const std::u16string& text, int processor, bool silent, bool blocking = false);
    // The cashier's text, and the technical one for the log only.
    void ReportFailure(const FailureDescription& failure, int processor, bool silent);
    // text shown, the failure's technical text logged beside it.
    void ReportWithDetail(const std::u16string& text, const FailureDescription& failure, int processor, bool silent);
    // Sends pin once; reports an answer other than 100.
    bool SendPin(const std::u16string& pin, bool silent, bool typed);
    InvoiceOutcome ResolvePending(int processor);

    CTaxRateTable& taxRates_;
    sys::CredentialPtr credential_;
    std::shared_ptr<ApiClient> vpfrClient_;
    std::shared_ptr<ApiClient> lpfrClient_;
    int vpfrAvailable_ = -1, vpfrAvailablePrev_ = -1;
    int lpfrAvailable_ = -1, lpfrAvailablePrev_ = -1;
    int pinState_ = -1;
    int pinRetryGuard_ = 0;
    PendingRequest pending_;
};
