#pragma once
// One line of an invoice request. Amounts are decimal text the register
// formats itself; the runtime sends them as JSON numbers.
#include "fiscal_client/models/ModelFields.h"

namespace io::swagger::client::model {

class Item : public ModelBase {
public:
    Item();
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_OPTIONAL(std::string, Gtin, gtin)
    SWAGGER_REQUIRED(std::string, Name, name)
    SWAGGER_REQUIRED(std::string, Quantity, quantity)
    SWAGGER_OPTIONAL(double, Discount, discount)
    SWAGGER_OPTIONAL_REF(std::vector<std::string>, Labels, labels)
    SWAGGER_OPTIONAL(std::string, UnitPrice, unitPrice)
    SWAGGER_REQUIRED(std::string, TotalAmount, totalAmount)
};

}  // namespace io::swagger::client::model
