#pragma once
// POST /api/v3/invoices and GET /api/v3/invoices/{requestId}.
#include <memory>
#include <string>

#include "fiscal_client/models/InvoiceRequest.h"
#include "fiscal_client/models/InvoiceResult.h"
#include "fiscal_client/rest/ApiClient.h"

namespace io::swagger::client::api {

class InvoicesApi {
public:
    explicit InvoicesApi(std::shared_ptr<ApiClient> apiClient) : apiClient_(std::move(apiClient)) {}
    virtual ~InvoicesApi() = default;

    // The request id goes out as the "RequestId" header when not empty; the
    // answer's "RequestId" header becomes the result's request id, and the
    // sent one when the answer carries none.
    pplx::task<std::shared_ptr<model::InvoiceResult>> invoicesCreateInvoice(
        std::shared_ptr<model::InvoiceRequest> invoiceRequest);

    // The id comes from an earlier answer, so it is percent-encoded as one path
    // segment; "." and ".." are refused with 400.
    pplx::task<std::shared_ptr<model::InvoiceResult>> invoicesGetSignedInvoice(const std::string& requestId);

private:
    std::shared_ptr<ApiClient> apiClient_;
};

}  // namespace io::swagger::client::api
