/*
 * Turns the processor's raw answer into JSON text or into an invoice result. Both ways start by
 * throwing ApiException for a failed status and part after that: TakeJsonText throws at the first
 * thing wrong with the answer, while ReadInvoiceAnswer lets ReadInto note the problem in the
 * result and keep what could be read. The caller of the second must therefore look at the result's
 * mark, not just wait for an exception.
 */
#include "fiscal_client/api/AnswerSteps.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <sstream>

#include "fiscal_client/rest/ApiException.h"
#include "fiscal_client/rest/Conversions.h"
#include "fiscal_client/rest/UnreadableAnswer.h"

namespace io::swagger::client::api {

using web::http::http_response;

namespace {

// 3xx fails like 4xx: redirects are never followed, so no PAC or
// certificate goes where the answer points.
bool IsFailure(const http_response& response) { return response.status_code() >= 300; }

std::string Prefix(const std::string& operation) { return "error calling " + operation + ": "; }

// The body goes along as a stream, so whoever catches the exception can still read what the
// processor wrote.
[[noreturn]] void Fail(const ApiClient::Answer& answer, int code, const std::string& message) {
    throw ApiException(code, message, std::make_shared<std::istringstream>(answer.body));
}

// A declared charset other than UTF-8 (or its subset US-ASCII).
bool ForeignCharset(const std::string& contentType) {
    const std::string lower = boost::algorithm::to_lower_copy(contentType);
    const auto at = lower.find("charset=");
    if (at == std::string::npos)
        return false;
    // Skips the 8 characters of "charset=" and cuts at the next semicolon. From 'application/json;
    // charset="UTF-8"; v=1' this leaves "utf-8" in its quotes, which the next lines strip, so the
    // charset is accepted.
    std::string charset = lower.substr(at + 8);
    charset = charset.substr(0, charset.find(';'));
    std::erase(charset, '"');
    std::erase(charset, ' ');
    return charset != "utf-8" && charset != "utf8" && charset != "us-ascii";
}

// The checks run from the transport inwards and the first problem found is the one kept. Parsing
// goes on even after a problem, so that the result holds the members that can still be read.
void ReadInto(model::InvoiceResult& result, const std::string& body, const std::string& contentType,
              bool hasContentType, bool bodyComplete) {
    std::string problem;
    if (!bodyComplete)
        problem = "the answer body was cut short";
    else if (!hasContentType)
        problem = "the answer has no Content-Type";
    else if (contentType.find("application/json") == std::string::npos)
        problem = "unexpected response type: " + contentType;
    else if (ForeignCharset(contentType))
        problem = "unexpected charset: " + contentType;

    web::json::value json;
    try {
        json = web::json::value::parse(body);
    } catch (const std::exception& e) {
        // An earlier problem outranks the parse error, which is often just its consequence: a body
        // cut short is reported as that, not as bad JSON.
        result.markAnswerProblem(problem.empty() ? std::string("the answer is no JSON: ") + e.what() : problem, body);
        return;
    }
    const std::string unread = result.ReadJsonKeepingWhatReads(json);
    if (problem.empty() && !unread.empty())
        problem = "the answer does not read: " + unread;
    if (problem.empty()) {
        try {
            // Called for its exception alone; the converted time is dropped. It runs when nothing
            // else is wrong, so it cannot replace an earlier problem.
            DatetimeToTime(result.getSdcDateTime());
        } catch (const std::exception&) {
            problem = "unusable sdcDateTime";
        }
    }
    if (!problem.empty())
        result.markAnswerProblem(problem, body);
}

}  // namespace

std::string TakeJsonText(const ApiClient::Answer& answer, const std::string& operation) {
    const http_response& response = answer.response;
    if (IsFailure(response))
        Fail(answer, response.status_code(), Prefix(operation) + response.reason_phrase());
    const auto& headers = response.headers();
    if (!headers.has(web::http::header_names::content_type))
        return {};
    const std::string type = headers.content_type();
    // A search rather than a comparison, so parameters such as "; charset=utf-8" may follow the
    // type.
    if (type.find("application/json") == std::string::npos)
        throw UnreadableAnswer(500, Prefix(operation) + "unexpected response type: " + type,
                               std::make_shared<std::istringstream>(answer.body));
    // Tested before completeness so that a body cut off by the time-out carries the timed_out
    // code, by which a caller can tell it from a broken connection.
    if (answer.timedOut)
        throw web::http::http_exception(std::make_error_code(std::errc::timed_out),
                                        Prefix(operation) + "the answer took longer than the time-out");
    if (!answer.complete)
        throw web::http::http_exception(Prefix(operation) + "the answer body was cut short");
    return answer.body;
}

std::shared_ptr<model::InvoiceResult> ReadInvoiceAnswer(const ApiClient::Answer& answer,
                                                        const std::string& operation,
                                                        const std::optional<std::string>& sentRequestId) {
    const http_response& response = answer.response;
    if (IsFailure(response))
        Fail(answer, response.status_code(), Prefix(operation) + response.reason_phrase());
    const auto& headers = response.headers();
    const bool hasType = headers.has(web::http::header_names::content_type);
    const std::string type = hasType ? headers.content_type() : std::string();
    // Without the header the result keeps the id the register sent, so a
    // lost answer can still be fetched by it.
    std::string requestId;
    // An empty header counts as missing. With "A" sent, an answer header "B" gives "B" and an
    // empty one gives "A"; a fetch with no header leaves the result's id unset here.
    const bool named = headers.match("RequestId", requestId) && !requestId.empty();
    if (sentRequestId && !named)
        requestId = *sentRequestId;

    auto result = std::make_shared<model::InvoiceResult>();
    ReadInto(*result, answer.body, type, hasType, answer.complete);
    // Comes after ReadInto, so this id stands over anything that reading the body may have put
    // there.
    if (sentRequestId || named)
        result->setRequestId(requestId);
    return result;
}

}  // namespace io::swagger::client::api
