/*
 * Sends one HTTP request to a processor and collects its answer within a time and a size limit.
 * send checks the arguments, encodes the body and starts the request; sendRequest hands back that
 * bare response, while call adds a CallDeadline and reads the body through ReadAnswer and
 * ReadPieces. A body that breaks off still gives an Answer, marked incomplete, whereas a failure
 * before the response arrives or an oversized body fails the task.
 */
#include "fiscal_client/rest/ApiClient.h"

#include <cpprest/containerstream.h>
#include <cpprest/uri_builder.h>

#include <sstream>

#include "fiscal_client/models/ModelBase.h"
#include "fiscal_client/models/MultipartFormData.h"
#include "fiscal_client/rest/ApiException.h"
#include "fiscal_client/rest/CallDeadline.h"
#include "fiscal_client/rest/UnreadableAnswer.h"

namespace io::swagger::client::api {

using namespace web::http;

namespace {

// A body set with its length: without one the client switches to chunked
// transfer. The bytes go in as a byte vector: the library's streams over a
// std::string are mistyped (UndefinedBehaviorSanitizer reports them).
void SetBytes(http_request& request, const std::string& bytes, const std::string& contentType) {
    request.set_body(concurrency::streams::bytestream::open_istream(std::vector<uint8_t>(bytes.begin(), bytes.end())),
                     bytes.size(), contentType);
}

// DescribeFailure recognises this error code and reports the call as TimedOut.
http_exception TimedOut() {
    return http_exception(std::make_error_code(std::errc::timed_out), "the call took longer than its time-out");
}

// Reads in pieces larger than the runtime's, so a large answer costs few steps.
constexpr size_t kReadPieceBytes = 16 * ApiClient::kBodyPieceBytes;

// The state of one body read, shared by its continuations. getn fills piece after ReadPieces has
// returned, so the buffer must live on the heap and be held by the continuation.
struct Reading {
    Reading(concurrency::streams::streambuf<uint8_t> b, std::shared_ptr<CallDeadline> d, size_t l)
        : body(std::move(b)), deadline(std::move(d)), limit(l), piece(kReadPieceBytes) {}
    concurrency::streams::streambuf<uint8_t> body;
    std::shared_ptr<CallDeadline> deadline;
    size_t limit;
    std::vector<uint8_t> piece;
    std::string bytes;
};

UnreadableAnswer TooLarge(size_t limit) {
    return UnreadableAnswer(500, "the answer is larger than " + std::to_string(limit) + " bytes");
}

// Loops by returning a further task from the continuation, so no thread waits between pieces. A
// read of 0 bytes is the end of the body.
pplx::task<void> ReadPieces(std::shared_ptr<Reading> reading) {
    return reading->body.getn(reading->piece.data(), reading->piece.size())
        .then([reading](size_t got) -> pplx::task<void> {
            if (got == 0)
                return pplx::task_from_result();
            reading->bytes.append(reinterpret_cast<const char*>(reading->piece.data()), got);
            // Counts what really arrived, which covers a body sent without a declared length. The
            // check follows the append, so bytes can pass the limit by at most one piece before
            // the read stops.
            if (reading->bytes.size() > reading->limit) {
                reading->deadline->Cancel();  // the rest is never fetched
                throw TooLarge(reading->limit);
            }
            return ReadPieces(reading);
        });
}

// The body as far as it comes. A connection that ends inside it keeps every
// piece the runtime handed over before (ApiClient keeps the pieces small; the
// runtime drops only the one in progress).
pplx::task<ApiClient::Answer> ReadAnswer(http_response response, std::shared_ptr<CallDeadline> deadline,
                                         size_t limit) {
    // Refuses a declared oversize before reading any of the body. A length equal to the limit is
    // accepted, and a missing one reads as 0 and is left to the count in ReadPieces.
    if (const auto declared = response.headers().content_length(); declared > limit) {
        deadline->Cancel();
        return pplx::task_from_exception<ApiClient::Answer>(TooLarge(limit));
    }
    auto reading = std::make_shared<Reading>(response.body().streambuf(), deadline, limit);
    // Takes the task, not its value, so this step also runs when reading failed and can keep the
    // partial bytes.
    return ReadPieces(reading).then([reading, response](pplx::task<void> read) {
        ApiClient::Answer answer;
        answer.response = response;
        try {
            read.get();
        } catch (const UnreadableAnswer&) {
            // An answer over the limit is a failure of the call, not an answer cut short, so it
            // must not reach the handler below.
            throw;
        } catch (...) {
            answer.complete = false;
            // Tells a read stopped by the deadline from a connection that broke.
            answer.timedOut = reading->deadline->Expired();
        }
        answer.body = std::move(reading->bytes);
        return answer;
    });
}

}  // namespace

ApiClient::ApiClient(std::shared_ptr<ApiConfiguration> configuration) : configuration_(std::move(configuration)) {}

pplx::task<http_response> ApiClient::sendRequest(const std::string& path, const std::string& method,
                                                 const Params& queryParams,
                                                 const std::shared_ptr<model::IHttpBody>& body,
                                                 const Params& headerParams, const Params& formParams,
                                                 const FileParams& fileParams, const std::string& contentType) const {
    // Without a token there is no overall deadline here; the time-out in the HTTP configuration
    // still applies.
    return send(path, method, queryParams, body, headerParams, formParams, fileParams, contentType,
                pplx::cancellation_token::none());
}

pplx::task<ApiClient::Answer> ApiClient::call(const std::string& path, const std::string& method,
                                              const Params& queryParams,
                                              const std::shared_ptr<model::IHttpBody>& body,
                                              const Params& headerParams, const Params& formParams,
                                              const FileParams& fileParams, const std::string& contentType) const {
    // One deadline, made before sending, covers both the wait for the response and the reading of
    // its body. The continuations hold it, so it outlives this function.
    auto deadline = std::make_shared<CallDeadline>(
        configuration_->getHttpConfig().timeout<std::chrono::microseconds>());
    const size_t limit = configuration_->getAnswerLimit();
    return send(path, method, queryParams, body, headerParams, formParams, fileParams, contentType,
                deadline->Token())
        .then([deadline, limit](pplx::task<http_response> sent) {
            http_response response;
            try {
                response = sent.get();
            } catch (...) {
                // A cancelled request fails with the runtime's own error, so the deadline is asked
                // whether time was the cause. Other errors go on with their type unchanged, which
                // DescribeFailure depends on.
                if (deadline->Expired())
                    throw TimedOut();
                throw;
            }
            return ReadAnswer(response, deadline, limit);
        });
}

pplx::task<http_response> ApiClient::send(const std::string& path, const std::string& method,
                                          const Params& queryParams, const std::shared_ptr<model::IHttpBody>& body,
                                          const Params& headerParams, const Params& formParams,
                                          const FileParams& fileParams, const std::string& contentType,
                                          const pplx::cancellation_token& token) const {
    // These checks throw straight out of send, and so out of call, before there is a task; a
    // caller has to expect exceptions from the call itself as well as from its task.
    if (body && !formParams.empty())
        throw ApiException(400, "Cannot have body and form params");
    if (body && !fileParams.empty())
        throw ApiException(400, "Cannot have body and file params");
    if (!body && !fileParams.empty() && contentType != "multipart/form-data")
        throw ApiException(400, "Operations with file parameters must be called with multipart/form-data");

    const web::uri base(configuration_->getBaseUrl());
    // Checked before the client exists, so nothing is sent over plain HTTP when https is required.
    if (configuration_->getRequireHttps() && base.scheme() != "https")
        throw http_exception("the virtual processor must be reached over https");

    // A copy, so the settings forced below leave the shared configuration as it was.
    web::http::client::http_client_config settings = configuration_->getHttpConfig();
    settings.set_validate_certificates(true);
    // A redirect comes back as the answer itself, so the body and headers are not sent on to
    // another address.
    settings.set_max_redirects(0);
    // The runtime reads a body in pieces of this size and drops the piece in
    // progress when the connection ends early; small pieces keep nearly all of
    // an answer cut short (a signed invoice's number and date come first).
    settings.set_chunksize(kBodyPieceBytes);
    web::http::client::http_client client(base, settings);

    http_request request;
    for (const auto& [name, value] : headerParams)
        request.headers().add(name, value);

    // The checks above leave body null here, so the form fields and files make up the whole
    // content.
    if (!fileParams.empty()) {
        auto multipart = std::make_shared<model::MultipartFormData>();
        for (const auto& [name, value] : formParams)
            multipart->add(model::ModelBase::ValueToPart(name, value));
        for (const auto& [name, part] : fileParams)
            multipart->add(model::ModelBase::ValueToPart(name, part));
        std::ostringstream bytes;
        multipart->writeTo(bytes);
        SetBytes(request, bytes.str(), "multipart/form-data; boundary=" + multipart->getBoundary());
    } else if (body) {
        std::ostringstream bytes;
        body->writeTo(bytes);
        std::string text = bytes.str();
        // Must come before SetBytes, which takes the declared length from the final text.
        unquoteAmounts(text);
        SetBytes(request, text, contentType);
    } else {
        // Also the case with no parameters at all, which gives an empty body.
        web::uri_builder form;
        for (const auto& [name, value] : formParams)
            form.append_query(name, value, true);
        // The UTF-8 setter would declare no charset of its own.
        SetBytes(request, form.query(), "application/x-www-form-urlencoded; charset=utf-8");
    }

    web::uri_builder target(path);
    for (const auto& [name, value] : queryParams)
        target.append_query(name, value, true);
    request.set_request_uri(target.to_uri());
    request.set_method(method);

    // An empty entry keeps the library from sending an agent of its own.
    if (!request.headers().has("User-Agent"))
        request.headers().add("User-Agent", configuration_->getUserAgent());

    return client.request(request, token);
}

// Turns amounts written as JSON strings into numbers by deleting the quotes between a key and the
// next comma, so a value must not contain a comma itself. "amount":"12.50","x" becomes
// "amount":12.50,"x". Both quotes belong to the search text, so "amount" does not match inside
// "totalAmount".
void ApiClient::unquoteAmounts(std::string& body) {
    for (const char* key : {"\"quantity\"", "\"unitPrice\"", "\"totalAmount\"", "\"amount\""}) {
        const std::string quoted(key);
        for (size_t found = body.find(quoted); found != std::string::npos;) {
            const size_t start = found + quoted.size();
            size_t end = body.find(',', start);
            // With no comma left the value is the last one, and the range stops before the final
            // character: {"amount":"5"} becomes {"amount":5}.
            if (end == std::string::npos)
                end = body.empty() ? 0 : body.size() - 1;
            if (start < end) {
                const auto removed = std::remove(body.begin() + start, body.begin() + end, '"');
                body.erase(removed, body.begin() + end);
            }
            // start is still valid, because the erased characters lay at or after it, and it is
            // past the key just handled, so the loop moves on.
            found = body.find(quoted, start);
        }
    }
}

}  // namespace io::swagger::client::api
