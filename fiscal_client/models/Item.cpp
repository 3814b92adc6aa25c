/*
 * Lists the members of a request line for the generated operations and sets the starting amounts.
 */
#include "fiscal_client/models/Item.h"

namespace io::swagger::client::model {

// Quantity and total are written even if never set, as "0.0"; the unit price starts with its flag
// clear and is written only after setUnitPrice.
Item::Item() : m_quantity("0.0"), m_unitPrice("0.0"), m_totalAmount("0.0") {}

template <class Self, class V>
void Item::Members(Self& self, V& visit) {
    visit("gtin", self.m_gtin);
    visit("name", self.m_name);
    visit("quantity", self.m_quantity);
    visit("discount", self.m_discount);
    visit("labels", self.m_labels);
    visit("unitPrice", self.m_unitPrice);
    visit("totalAmount", self.m_totalAmount);
}

SWAGGER_MODEL_OPERATIONS(Item)

}  // namespace io::swagger::client::model
