#pragma once
// The tax rates in force from a date.
#include "fiscal_client/models/TaxCategory.h"

namespace io::swagger::client::model {

class TaxRateGroup : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_OPTIONAL(utility::datetime, ValidFrom, validFrom)
    SWAGGER_OPTIONAL(int32_t, GroupId, groupId)
    SWAGGER_OPTIONAL_REF(std::vector<std::shared_ptr<TaxCategory>>, TaxCategories, taxCategories)
};

}  // namespace io::swagger::client::model
