/*
 * Builds the exception from a status code, a message and the answer's shared body stream; one form
 * also copies the headers, so the caller's map may go away afterwards.
 */
#include "fiscal_client/rest/ApiException.h"

namespace io::swagger::client::api {

ApiException::ApiException(int code, const std::string& message, std::shared_ptr<std::istream> content)
    : web::http::http_exception(code, message), content_(std::move(content)) {}

ApiException::ApiException(int code, const std::string& message, std::map<std::string, std::string>& headers,
                           std::shared_ptr<std::istream> content)
    : web::http::http_exception(code, message), content_(std::move(content)), headers_(headers) {}

}  // namespace io::swagger::client::api
