#include "fiscal_client/models/TaxCategory.h"

namespace io::swagger::client::model {

template <class Self, class V>
void TaxCategory::Members(Self& self, V& visit) {
    visit("name", self.m_name);
    visit("categoryType", self.m_categoryType);
    visit("taxRates", self.m_taxRates);
    visit("orderId", self.m_orderId);
}

SWAGGER_MODEL_OPERATIONS(TaxCategory)

}  // namespace io::swagger::client::model
