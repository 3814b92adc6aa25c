#pragma once
// The steps every operation runs on the processor's answer.
#include <cpprest/http_client.h>

#include <memory>
#include <string>

#include "fiscal_client/models/InvoiceResult.h"

namespace io::swagger::client::api {

// Status 300 and above (redirects are never followed): ApiException with the
// status, "error calling <op>: " and the reason phrase, and the body. A Content-Type without
// "application/json": ApiException 500. Otherwise the body as text, empty
// when the answer declares no Content-Type.
pplx::task<std::string> TakeJsonText(web::http::http_response response, const std::string& operation);

// The parse step of the operations that read a model.
template <class M>
std::shared_ptr<M> ReadModel(const std::string& text) {
    auto model = std::make_shared<M>();
    model->ReadJson(web::json::value::parse(text));
    return model;
}

// Invoice answers: 300 and above fail as in TakeJsonText. Below that the
// processor may have signed the receipt, so the answer always gives a result:
// whatever keeps it from reading whole (content type, charset, a body cut
// short, text that is no JSON, a type error, an unusable "sdcDateTime") marks
// the result and keeps the raw body. With takeRequestId the "RequestId"
// answer header becomes the result's request id (empty when absent).
pplx::task<std::shared_ptr<model::InvoiceResult>> ReadInvoiceAnswer(web::http::http_response response,
                                                                    const std::string& operation,
                                                                    bool takeRequestId);

}  // namespace io::swagger::client::api
