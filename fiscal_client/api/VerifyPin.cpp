/*
 * Posts the PIN as a JSON string, then checks the answer and parses it into the response model in
 * two chained continuations, so a failed check skips the parsing.
 */
#include "fiscal_client/api/VerifyPin.h"

#include "fiscal_client/api/AnswerSteps.h"
#include "fiscal_client/api/ApiOperation.h"
#include "fiscal_client/models/JsonBody.h"
#include "fiscal_client/rest/ApiException.h"

namespace io::swagger::client::api {

pplx::task<std::shared_ptr<GetPinResponse>> VerifyPin::VrfPin(const std::string& pin) {
    // Thrown before a task exists: the caller must catch it around VrfPin itself.
    if (pin.empty())
        throw ApiException(400, "Missing required parameter 'PIN' when calling VrfPin");
    auto body = std::make_shared<model::JsonBody>(model::ModelBase::ValueToJson(pin));
    return apiClient_->call("/api/v3/pin", "POST", {}, body, JsonHeaders(*apiClient_), {}, {},
                                   "application/json")
        .then([](const ApiClient::Answer& answer) { return TakeJsonText(answer, "VrfPin"); })
        .then(ReadModel<GetPinResponse>);
}

}  // namespace io::swagger::client::api
