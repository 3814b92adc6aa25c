/*
 * A payment starts with the text "0.0" as its amount; Members pairs both members with their names
 * for a visitor.
 */
#include "fiscal_client/models/Payment.h"

namespace io::swagger::client::model {

Payment::Payment() : m_amount("0.0") {}

template <class Self, class V>
void Payment::Members(Self& self, V& visit) {
    visit("amount", self.m_amount);
    visit("paymentType", self.m_paymentType);
}

SWAGGER_MODEL_OPERATIONS(Payment)

}  // namespace io::swagger::client::model
