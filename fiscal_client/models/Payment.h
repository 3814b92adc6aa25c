#pragma once
// One means of payment of an invoice request; "amount" is decimal text.
#include "fiscal_client/models/ModelFields.h"

namespace io::swagger::client::model {

class Payment : public ModelBase {
public:
    Payment();
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    SWAGGER_REQUIRED(std::string, Amount, amount)
    SWAGGER_OPTIONAL(std::string, PaymentType, paymentType)
};

}  // namespace io::swagger::client::model
