#pragma once
// Turns one REST operation into one HTTP request on a client made for that
// call alone. Redirects are never followed and certificate checks stay on,
// whatever the settings say, so neither the PAC nor the client certificate
// can be led elsewhere.
#include <cpprest/http_client.h>

#include <map>
#include <memory>
#include <string>

#include "fiscal_client/models/HttpContent.h"
#include "fiscal_client/models/IHttpBody.h"
#include "fiscal_client/rest/ApiConfiguration.h"

namespace io::swagger::client::api {

class ApiClient {
public:
    // Bodies go out and come in in pieces of at most this many bytes.
    static constexpr size_t kBodyPieceBytes = 1024;

    using Params = std::map<std::string, std::string>;
    using FileParams = std::map<std::string, std::shared_ptr<model::HttpContent>>;

    explicit ApiClient(std::shared_ptr<ApiConfiguration> configuration);
    virtual ~ApiClient() = default;

    std::shared_ptr<ApiConfiguration> getConfiguration() const { return configuration_; }

    // Throws ApiException 400 for a forbidden mix of parameters and
    // http_exception for plain http under require-https, before anything is
    // sent; everything after that fails through the task.
    pplx::task<web::http::http_response> sendRequest(const std::string& path, const std::string& method,
                                                     const Params& queryParams,
                                                     const std::shared_ptr<model::IHttpBody>& body,
                                                     const Params& headerParams, const Params& formParams,
                                                     const FileParams& fileParams,
                                                     const std::string& contentType) const;

    // One call with its answer read: the status and headers, and the body as
    // far as it came.
    struct Answer {
        web::http::http_response response;
        std::string body;
        bool complete = true;   // false: the connection ended inside the body
        bool timedOut = false;  // it ended there because the call's time was up
    };

    // sendRequest, with the answer's body read whole. The call as a whole
    // ends within the HTTP settings' time-out (a time-out http_exception
    // before the answer's head, an incomplete body after it), and a body over
    // the configuration's answer limit ends it as an UnreadableAnswer; either
    // way the connection is dropped at once.
    pplx::task<Answer> call(const std::string& path, const std::string& method, const Params& queryParams,
                            const std::shared_ptr<model::IHttpBody>& body, const Params& headerParams,
                            const Params& formParams, const FileParams& fileParams,
                            const std::string& contentType) const;

    // The amounts the request models hold as text go out as JSON numbers:
    // removes the quotes around the values of "quantity", "unitPrice",
    // "totalAmount" and "amount" in a serialised body.
    static void unquoteAmounts(std::string& body);

private:
    pplx::task<web::http::http_response> send(const std::string& path, const std::string& method,
                                              const Params& queryParams,
                                              const std::shared_ptr<model::IHttpBody>& body,
                                              const Params& headerParams, const Params& formParams,
                                              const FileParams& fileParams, const std::string& contentType,
                                              const pplx::cancellation_token& token) const;

    std::shared_ptr<ApiConfiguration> configuration_;
};

}  // namespace io::swagger::client::api
