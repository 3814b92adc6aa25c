/*
 * Members lists the five parts of a tax line by name for a visitor, in the order category type,
 * label, amount, rate, category name.
 */
#include "fiscal_client/models/TaxItem.h"

namespace io::swagger::client::model {

template <class Self, class V>
void TaxItem::Members(Self& self, V& visit) {
    visit("categoryType", self.m_categoryType);
    visit("label", self.m_label);
    visit("amount", self.m_amount);
    visit("rate", self.m_rate);
    visit("categoryName", self.m_categoryName);
}

SWAGGER_MODEL_OPERATIONS(TaxItem)

}  // namespace io::swagger::client::model
