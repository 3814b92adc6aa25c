#include "fiscal_client/api/AnswerSteps.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <cpprest/containerstream.h>
#include <sstream>

#include "fiscal_client/rest/ApiException.h"
#include "fiscal_client/rest/Conversions.h"

namespace io::swagger::client::api {

using web::http::http_response;

namespace {

// 3xx fails like 4xx: redirects are never followed, so no PAC or
// certificate goes where the answer points.
bool IsFailure(const http_response& response) { return response.status_code() >= 300; }

std::string Prefix(const std::string& operation) { return "error calling " + operation + ": "; }

// The whole body as bytes; "" when it cannot be read.
pplx::task<std::string> BodyBytes(http_response response) {
    return response.extract_vector().then([](pplx::task<std::vector<unsigned char>> read) {
        try {
            const auto bytes = read.get();
            return std::string(bytes.begin(), bytes.end());
        } catch (const std::exception&) {
            return std::string();
        }
    });
}

pplx::task<std::string> Fail(http_response response, int code, const std::string& message) {
    return BodyBytes(response).then([code, message](const std::string& body) -> std::string {
        throw ApiException(code, message, std::make_shared<std::istringstream>(body));
    });
}

// A declared charset other than UTF-8 (or its subset US-ASCII).
bool ForeignCharset(const std::string& contentType) {
    const std::string lower = boost::algorithm::to_lower_copy(contentType);
    const auto at = lower.find("charset=");
    if (at == std::string::npos)
        return false;
    std::string charset = lower.substr(at + 8);
    charset = charset.substr(0, charset.find(';'));
    std::erase(charset, '"');
    std::erase(charset, ' ');
    return charset != "utf-8" && charset != "utf8" && charset != "us-ascii";
}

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
        result.markAnswerProblem(problem.empty() ? std::string("the answer is no JSON: ") + e.what() : problem, body);
        return;
    }
    const std::string unread = result.ReadJsonKeepingWhatReads(json);
    if (problem.empty() && !unread.empty())
        problem = "the answer does not read: " + unread;
    if (problem.empty()) {
        try {
            DatetimeToTime(result.getSdcDateTime());
        } catch (const std::exception&) {
            problem = "unusable sdcDateTime";
        }
    }
    if (!problem.empty())
        result.markAnswerProblem(problem, body);
}

}  // namespace

pplx::task<std::string> TakeJsonText(http_response response, const std::string& operation) {
    if (IsFailure(response))
        return Fail(response, response.status_code(), Prefix(operation) + response.reason_phrase());
    const auto& headers = response.headers();
    if (!headers.has(web::http::header_names::content_type))
        return pplx::task_from_result(std::string());
    const std::string type = headers.content_type();
    if (type.find("application/json") == std::string::npos)
        return Fail(response, 500, Prefix(operation) + "unexpected response type: " + type);
    return response.extract_string();
}

pplx::task<std::shared_ptr<model::InvoiceResult>> ReadInvoiceAnswer(http_response response,
                                                                    const std::string& operation,
                                                                    const std::optional<std::string>& sentRequestId) {
    if (IsFailure(response)) {
        return Fail(response, response.status_code(), Prefix(operation) + response.reason_phrase())
            .then([](const std::string&) { return std::shared_ptr<model::InvoiceResult>(); });
    }
    const auto& headers = response.headers();
    const bool hasType = headers.has(web::http::header_names::content_type);
    const std::string type = hasType ? headers.content_type() : std::string();
    // Without the header the result keeps the id the register sent, so a
    // lost answer can still be fetched by it.
    std::string requestId;
    if (sentRequestId && (!headers.match("RequestId", requestId) || requestId.empty()))
        requestId = *sentRequestId;

    // Read through a buffer of our own, so a body cut short keeps what came:
    // every piece the runtime handed over before the failure (ApiClient keeps
    // the pieces small; the runtime drops only the one in progress).
    concurrency::streams::container_buffer<std::vector<uint8_t>> buffer;
    return response.body().read_to_end(buffer).then([=](pplx::task<size_t> read) {
        auto result = std::make_shared<model::InvoiceResult>();
        bool complete = true;
        try {
            read.get();
        } catch (const std::exception&) {
            complete = false;
        }
        const auto& bytes = buffer.collection();
        ReadInto(*result, std::string(bytes.begin(), bytes.end()), type, hasType, complete);
        if (sentRequestId)
            result->setRequestId(requestId);
        return result;
    });
}

}  // namespace io::swagger::client::api
