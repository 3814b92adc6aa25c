#pragma once
// GET /api/v3/attention, /api/v3/status and /api/v3/environment-parameters.
#include <memory>

#include "fiscal_client/models/GetStatusResponse.h"
#include "fiscal_client/models/TaxCorePublicConfiguration.h"
#include "fiscal_client/rest/ApiClient.h"

namespace io::swagger::client::api {

class StatusApi {
public:
    explicit StatusApi(std::shared_ptr<ApiClient> apiClient) : apiClient_(std::move(apiClient)) {}
    virtual ~StatusApi() = default;

    // Succeeds with an empty pointer once the status step passed; the body is not read.
    pplx::task<std::shared_ptr<model::ModelBase>> statusAttention();
    pplx::task<std::shared_ptr<model::GetStatusResponse>> statusGetStatus();
    pplx::task<std::shared_ptr<model::TaxCorePublicConfiguration>> statusGetTaxAuthorityParams();

private:
    pplx::task<std::string> Get(const std::string& path, const std::string& operation);

    std::shared_ptr<ApiClient> apiClient_;
};

}  // namespace io::swagger::client::api
