#pragma once
// A tax category of a rate group; its "categoryType" is text.
#include "fiscal_client/models/TaxRate.h"

namespace io::swagger::client::model {

class TaxCategory : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_OPTIONAL(std::string, Name, name)
    SWAGGER_OPTIONAL(std::string, CategoryType, categoryType)
    SWAGGER_OPTIONAL_REF(std::vector<std::shared_ptr<TaxRate>>, TaxRates, taxRates)
    SWAGGER_OPTIONAL(int32_t, OrderId, orderId)
};

}  // namespace io::swagger::client::model
