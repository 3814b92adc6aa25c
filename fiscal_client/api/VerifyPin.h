#pragma once
// POST /api/v3/pin: the PIN as a JSON string; the answer is a JSON string code.
#include <memory>
#include <string>

#include "fiscal_client/models/GetPinResponse.h"
#include "fiscal_client/rest/ApiClient.h"

namespace io::swagger::client::api {

class VerifyPin {
public:
    explicit VerifyPin(std::shared_ptr<ApiClient> apiClient) : apiClient_(std::move(apiClient)) {}
    virtual ~VerifyPin() = default;

    pplx::task<std::shared_ptr<GetPinResponse>> VrfPin(const std::string& pin);

private:
    std::shared_ptr<ApiClient> apiClient_;
};

}  // namespace io::swagger::client::api
