/*
 * Members hands a visitor the category's names and members; tags mark three of them as Unused, and
 * categoryType also as NumberOrText.
 */
#include "fiscal_client/models/TaxCategory.h"

namespace io::swagger::client::model {

template <class Self, class V>
void TaxCategory::Members(Self& self, V& visit) {
    visit("name", self.m_name, Unused{});
    visit("categoryType", self.m_categoryType, Unused{}, NumberOrText{});
    visit("taxRates", self.m_taxRates);
    visit("orderId", self.m_orderId, Unused{});
}

SWAGGER_MODEL_OPERATIONS(TaxCategory)

}  // namespace io::swagger::client::model
