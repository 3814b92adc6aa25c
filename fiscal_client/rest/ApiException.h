#pragma once
// Every REST failure that has an answer or a refused argument: the HTTP
// status (or 400/500 for the runtime's own checks) and the answer body. Its
// text never holds request headers, so no PAC can leak through it.
#include <cpprest/http_msg.h>

#include <istream>
#include <map>
#include <memory>
#include <string>

namespace io::swagger::client::api {

class ApiException : public web::http::http_exception {
public:
    ApiException(int code, const std::string& message, std::shared_ptr<std::istream> content = nullptr);
    ApiException(int code, const std::string& message, std::map<std::string, std::string>& headers,
                 std::shared_ptr<std::istream> content = nullptr);

    std::shared_ptr<std::istream> getContent() const { return content_; }
    std::map<std::string, std::string>& getHeaders() { return headers_; }

private:
    std::shared_ptr<std::istream> content_;
    std::map<std::string, std::string> headers_;
};

}  // namespace io::swagger::client::api
