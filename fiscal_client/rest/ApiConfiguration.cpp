/*
 * Looks up a stored API key by prefix, giving an empty string for an unknown one.
 */
#include "fiscal_client/rest/ApiConfiguration.h"

namespace io::swagger::client::api {

std::string ApiConfiguration::getApiKey(const std::string& prefix) const {
    auto it = apiKeys_.find(prefix);
    return it == apiKeys_.end() ? std::string() : it->second;
}

}  // namespace io::swagger::client::api
