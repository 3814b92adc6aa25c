/*
 * Builds the JSON answers as plain values; an error answer is a success answer whose status is
 * then replaced.
 */
#include "tools/processor_sim/SimAnswer.h"

#include <cpprest/json.h>

namespace processor_sim {

SimAnswer JsonAnswer(std::string body) {
    SimAnswer answer;
    answer.contentType = "application/json";
    answer.body = std::move(body);
    return answer;
}

SimAnswer ErrorAnswer(int status, const std::string& message, const std::string& property, int code) {
    using web::json::value;
    value state = value::object();
    state["property"] = value::string(property);
    // The code travels as a string in an array, so 2805 becomes ["2805"].
    state["errors"] = value::array({value::string(std::to_string(code))});
    value body = value::object();
    body["message"] = value::string(message);
    body["modelState"] = value::array({state});
    SimAnswer answer = JsonAnswer(body.serialize());
    answer.status = status;
    return answer;
}

}  // namespace processor_sim
