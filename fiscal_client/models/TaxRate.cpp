/*
 * Members passes rate and label to a visitor, the label with the CheckedText tag added.
 */
#include "fiscal_client/models/TaxRate.h"

namespace io::swagger::client::model {

template <class Self, class V>
void TaxRate::Members(Self& self, V& visit) {
    visit("rate", self.m_rate);
    visit("label", self.m_label, CheckedText{});
}

SWAGGER_MODEL_OPERATIONS(TaxRate)

}  // namespace io::swagger::client::model
