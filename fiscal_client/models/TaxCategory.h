#pragma once
// A tax category of a rate group. Its "categoryType" is held as text, as the
// settings page shows it; processors send a number (0, 1, 2; 2 is the
// per-quantity category), which is kept as its digits.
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
