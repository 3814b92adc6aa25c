/*
 * Sends the status requests through one private step that checks the answer and gives its text,
 * which each operation then maps to its own result. An exception in that step skips the later
 * continuation and comes out of the returned task.
 */
#include "fiscal_client/api/StatusApi.h"

#include "fiscal_client/api/AnswerSteps.h"
#include "fiscal_client/api/ApiOperation.h"

namespace io::swagger::client::api {

pplx::task<std::string> StatusApi::Get(const std::string& path, const std::string& operation) {
    // The operation name is captured by value because the continuation can run after Get has
    // returned.
    return apiClient_->call(path, "GET", {}, nullptr, JsonHeaders(*apiClient_), {}, {}, "")
        .then([operation](const ApiClient::Answer& answer) { return TakeJsonText(answer, operation); });
}

pplx::task<std::shared_ptr<model::ModelBase>> StatusApi::statusAttention() {
    // The text is dropped, but Get has still checked the type and completeness of the answer.
    return Get("/api/v3/attention", "statusAttention").then([](const std::string&) {
        return std::shared_ptr<model::ModelBase>();
    });
}

pplx::task<std::shared_ptr<model::GetStatusResponse>> StatusApi::statusGetStatus() {
    return Get("/api/v3/status", "statusGetStatus").then(ReadModel<model::GetStatusResponse>);
}

pplx::task<std::shared_ptr<model::TaxCorePublicConfiguration>> StatusApi::statusGetTaxAuthorityParams() {
    return Get("/api/v3/environment-parameters", "statusGetTaxAuthorityParams")
        .then(ReadModel<model::TaxCorePublicConfiguration>);
}

}  // namespace io::swagger::client::api
