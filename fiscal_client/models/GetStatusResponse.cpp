#include "fiscal_client/models/GetStatusResponse.h"

namespace io::swagger::client::model {

template <class Self, class V>
void GetStatusResponse::Members(Self& self, V& visit) {
    visit("sdcDateTime", self.m_sdcDateTime);
    visit("supportedLanguages", self.m_supportedLanguages);
    visit("uid", self.m_uid);
    visit("taxCoreApi", self.m_taxCoreApi);
    visit("currentTaxRates", self.m_currentTaxRates);
    visit("allTaxRates", self.m_allTaxRates);
}

SWAGGER_MODEL_OPERATIONS(GetStatusResponse)

}  // namespace io::swagger::client::model
