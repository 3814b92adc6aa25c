/*
 * Members passes a rate group to a visitor, tagging validFrom and groupId as Unused; only
 * taxCategories goes untagged.
 */
#include "fiscal_client/models/TaxRateGroup.h"

namespace io::swagger::client::model {

template <class Self, class V>
void TaxRateGroup::Members(Self& self, V& visit) {
    visit("validFrom", self.m_validFrom, Unused{});
    visit("groupId", self.m_groupId, Unused{});
    visit("taxCategories", self.m_taxCategories);
}

SWAGGER_MODEL_OPERATIONS(TaxRateGroup)

}  // namespace io::swagger::client::model
