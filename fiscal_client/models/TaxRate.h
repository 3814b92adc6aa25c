#pragma once
// One rate of a tax category, under the label goods carry.
#include "fiscal_client/models/ModelFields.h"

namespace io::swagger::client::model {

class TaxRate : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_OPTIONAL(double, Rate, rate)
    SWAGGER_OPTIONAL(std::string, Label, label)
};

}  // namespace io::swagger::client::model
