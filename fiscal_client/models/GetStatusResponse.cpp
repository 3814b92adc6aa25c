/*
 * Gives the generated JSON and multipart operations one shared list of the status members.
 */
#include "fiscal_client/models/GetStatusResponse.h"

namespace io::swagger::client::model {

template <class Self, class V>
void GetStatusResponse::Members(Self& self, V& visit) {
    visit("sdcDateTime", self.m_sdcDateTime, Unused{});
    visit("supportedLanguages", self.m_supportedLanguages, Unused{});
    visit("uid", self.m_uid, Unused{});
    visit("taxCoreApi", self.m_taxCoreApi, Unused{});
    // Untagged, so a value that is neither null nor an object raises an error instead of being
    // dropped.
    visit("currentTaxRates", self.m_currentTaxRates);
    visit("allTaxRates", self.m_allTaxRates, Unused{});
}

SWAGGER_MODEL_OPERATIONS(GetStatusResponse)

}  // namespace io::swagger::client::model
