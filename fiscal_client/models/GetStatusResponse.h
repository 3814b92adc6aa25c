#pragma once
// The processor's status answer; the register uses its current rate group
// (the rates and their labels). Every other member is read leniently, so an
// odd value there never keeps the tax labels from loading.
#include "fiscal_client/models/TaxRateGroup.h"

namespace io::swagger::client::model {

class GetStatusResponse : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_OPTIONAL(utility::datetime, SdcDateTime, sdcDateTime)
    SWAGGER_OPTIONAL_REF(std::vector<std::string>, SupportedLanguages, supportedLanguages)
    SWAGGER_OPTIONAL(std::string, Uid, uid)
    SWAGGER_OPTIONAL(std::string, TaxCoreApi, taxCoreApi)
    SWAGGER_OPTIONAL(std::shared_ptr<TaxRateGroup>, CurrentTaxRates, currentTaxRates)
    SWAGGER_OPTIONAL_REF(std::vector<std::shared_ptr<TaxRateGroup>>, AllTaxRates, allTaxRates)
};

}  // namespace io::swagger::client::model
