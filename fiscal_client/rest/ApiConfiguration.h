#pragma once
// What one processor connection needs: base URL, default headers, HTTP client
// settings. The processor client builds it; the runtime only reads it.
#include <cpprest/http_client.h>

#include <cstddef>
#include <map>
#include <string>

namespace io::swagger::client::api {

class ApiConfiguration {
public:
    virtual ~ApiConfiguration() = default;

    std::string getBaseUrl() const { return baseUrl_; }
    void setBaseUrl(const std::string& value) { baseUrl_ = value; }

    std::map<std::string, std::string>& getDefaultHeaders() { return defaultHeaders_; }
    const std::map<std::string, std::string>& getDefaultHeaders() const { return defaultHeaders_; }
    void setDefaultHeader(const std::string& name, const std::string& value) { defaultHeaders_[name] = value; }

    web::http::client::http_client_config& getHttpConfig() { return httpConfig_; }
    const web::http::client::http_client_config& getHttpConfig() const { return httpConfig_; }
    void setHttpConfig(const web::http::client::http_client_config& value) { httpConfig_ = value; }

    std::string getUserAgent() const { return userAgent_; }
    void setUserAgent(const std::string& value) { userAgent_ = value; }

    std::string getApiKey(const std::string& prefix) const;
    void setApiKey(const std::string& prefix, const std::string& key) { apiKeys_[prefix] = key; }

    // The most bytes an answer's body may hold. The largest real answer, a
    // signed invoice of a long receipt with its journal and QR image, stays
    // below a megabyte; past the limit the call fails as unreadable, so an
    // endless or huge answer can neither fill memory nor outlast the time-out.
    static constexpr size_t kDefaultAnswerLimit = size_t(16) << 20;
    size_t getAnswerLimit() const { return answerLimit_; }
    void setAnswerLimit(size_t bytes) { answerLimit_ = bytes; }

    // Set for the virtual processor: its PAC and certificate go only over https.
    bool getRequireHttps() const { return requireHttps_; }
    void setRequireHttps(bool value) { requireHttps_ = value; }

private:
    std::string baseUrl_;
    std::map<std::string, std::string> defaultHeaders_;
    std::map<std::string, std::string> apiKeys_;
    web::http::client::http_client_config httpConfig_;
    std::string userAgent_;
    bool requireHttps_ = false;
    size_t answerLimit_ = kDefaultAnswerLimit;
};

}  // namespace io::swagger::client::api
