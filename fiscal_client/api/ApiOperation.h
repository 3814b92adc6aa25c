#pragma once
// What the six operations share: the header parameters every request carries.
#include <string>

#include "fiscal_client/rest/ApiClient.h"

namespace io::swagger::client::api {

// The configuration's default headers, with "Accept: application/json".
inline ApiClient::Params JsonHeaders(const ApiClient& client) {
    ApiClient::Params headers = client.getConfiguration()->getDefaultHeaders();
    headers["Accept"] = "application/json";
    return headers;
}

}  // namespace io::swagger::client::api
