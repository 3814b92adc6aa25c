#pragma once
// A client of the runtime pointed at a simulated processor, or at any base URL.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "fiscal_client/rest/ApiClient.h"
#include "fiscal_client/rest/ApiException.h"

namespace rest_testing {

using namespace io::swagger::client;

// A call time-out no healthy call reaches: under the sanitizers on a loaded
// machine a TLS set-up alone takes seconds.
#ifdef REGISTER_SANITIZED
inline constexpr int kCallTimeoutSeconds = 30;
#else
inline constexpr int kCallTimeoutSeconds = 5;
#endif

inline std::shared_ptr<api::ApiClient> ClientFor(const std::string& baseUrl,
                                                 const std::map<std::string, std::string>& defaults = {},
                                                 int timeoutSeconds = kCallTimeoutSeconds) {
    auto config = std::make_shared<api::ApiConfiguration>();
    config->setBaseUrl(baseUrl);
    for (const auto& [name, value] : defaults)
        config->setDefaultHeader(name, value);
    web::http::client::http_client_config http;
    http.set_timeout(std::chrono::seconds(timeoutSeconds));
    config->setHttpConfig(http);
    return std::make_shared<api::ApiClient>(config);
}

// Waits for the task; the failure's text, or "" when it succeeded.
template <class T>
std::string FailureOf(std::function<pplx::task<T>()> call) {
    try {
        call().get();
        return "";
    } catch (const api::ApiException& e) {
        return "ApiException " + std::to_string(e.error_code().value()) + " " + e.what();
    } catch (const web::http::http_exception& e) {
        return std::string("http_exception ") + e.what();
    } catch (const std::exception& e) {
        return std::string("error ") + e.what();
    }
}

}  // namespace rest_testing
