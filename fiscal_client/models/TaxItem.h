#pragma once
// One tax line of a signed invoice. Its "categoryType" is a number, unlike
// that of a tax category.
#include "fiscal_client/models/ModelFields.h"

namespace io::swagger::client::model {

class TaxItem : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_OPTIONAL(int32_t, CategoryType, categoryType)
    SWAGGER_REQUIRED(std::string, Label, label)
    SWAGGER_REQUIRED(double, Amount, amount)
    SWAGGER_REQUIRED(double, Rate, rate)
    SWAGGER_REQUIRED(std::string, CategoryName, categoryName)
};

}  // namespace io::swagger::client::model
