/*
 * Creates an invoice, or fetches a signed one by its request id, and hands either answer to
 * ReadInvoiceAnswer in a continuation. Bad arguments throw from the call itself, before there is a
 * task; a failed answer surfaces through the returned task.
 */
#include "fiscal_client/api/InvoicesApi.h"

#include <boost/algorithm/string/replace.hpp>

#include "fiscal_client/api/AnswerSteps.h"
#include "fiscal_client/api/ApiOperation.h"
#include "fiscal_client/models/JsonBody.h"
#include "fiscal_client/rest/ApiException.h"

namespace io::swagger::client::api {

pplx::task<std::shared_ptr<model::InvoiceResult>> InvoicesApi::invoicesCreateInvoice(
    std::shared_ptr<model::InvoiceRequest> invoiceRequest) {
    if (!invoiceRequest)
        throw ApiException(400,
                           "Missing required parameter 'invoiceRequest' when calling "
                           "InvoicesApi->invoicesCreateInvoice");
    auto headers = JsonHeaders(*apiClient_);
    // Set after the defaults, so the request's own id replaces a configured "RequestId".
    if (!invoiceRequest->getRequestId().empty())
        headers["RequestId"] = invoiceRequest->getRequestId();
    auto body = std::make_shared<model::JsonBody>(model::ModelBase::ValueToJson(invoiceRequest));
    return apiClient_->call("/api/v3/invoices", "POST", {}, body, headers, {}, {}, "application/json")
        .then([sent = invoiceRequest->getRequestId()](const ApiClient::Answer& answer) {
            return ReadInvoiceAnswer(answer, "invoicesCreateInvoice", sent);
        });
}

pplx::task<std::shared_ptr<model::InvoiceResult>> InvoicesApi::invoicesGetSignedInvoice(
    const std::string& requestId) {
    // Percent-encoding leaves dots as they are, and a path segment of one or two dots has a
    // special meaning in a URI.
    if (requestId == "." || requestId == "..")
        throw ApiException(400, "Invalid parameter 'requestId' when calling InvoicesApi->invoicesGetSignedInvoice");
    std::string path = "/api/v3/invoices/{requestId}";
    // An id "a/b" becomes "a%2Fb" and stays one segment.
    boost::replace_all(path, "{requestId}", web::uri::encode_data_string(requestId));
    return apiClient_->call(path, "GET", {}, nullptr, JsonHeaders(*apiClient_), {}, {}, "")
        .then([](const ApiClient::Answer& answer) {
            return ReadInvoiceAnswer(answer, "invoicesGetSignedInvoice", std::nullopt);
        });
}

}  // namespace io::swagger::client::api
