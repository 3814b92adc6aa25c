#pragma once
// The steps every operation runs on the processor's answer.
#include "fiscal_client/rest/ApiClient.h"

#include <memory>
#include <optional>
#include <string>

#include "fiscal_client/models/InvoiceResult.h"

namespace io::swagger::client::api {

// Status 300 and above (redirects are never followed): ApiException with the
// status, "error calling <op>: " and the reason phrase, and the body. A Content-Type without
// "application/json": UnreadableAnswer (an ApiException 500). A body cut
// short: http_exception, with the time-out's code when the call's time ran
// out. Otherwise the body as text, empty when the answer
// declares no Content-Type.
std::string TakeJsonText(const ApiClient::Answer& answer, const std::string& operation);

// The parse step of the operations that read a model.
template <class M>
std::shared_ptr<M> ReadModel(const std::string& text) {
    auto model = std::make_shared<M>();
    model->ReadJson(web::json::value::parse(text));
    return model;
}

// Invoice answers: 300 and above fail as in TakeJsonText. Below that the
// processor may have signed the receipt, so the answer always gives a result:
// whatever keeps it from being used (content type, charset, a body cut short,
// text that is no JSON, a member the register uses that does not read, an
// unusable "sdcDateTime") marks the result and keeps the raw body. With a
// sent request id the result takes the "RequestId" answer header, or the sent
// id when the header is missing or empty; without one (a fetch) it takes only
// a header the answer has, so the caller can tell another request's invoice.
std::shared_ptr<model::InvoiceResult> ReadInvoiceAnswer(const ApiClient::Answer& answer,
                                                        const std::string& operation,
                                                        const std::optional<std::string>& sentRequestId);

}  // namespace io::swagger::client::api
