/*
 * Members pairs the ten configuration members with their names, in one fixed order, for whatever
 * visitor is passed. Self can be const or not, so the same list can serve visitors that read and
 * visitors that fill.
 */
#include "fiscal_client/models/TaxCorePublicConfiguration.h"

namespace io::swagger::client::model {

template <class Self, class V>
void TaxCorePublicConfiguration::Members(Self& self, V& visit) {
    visit("organizationName", self.m_organizationName);
    visit("serverTimeZone", self.m_serverTimeZone);
    visit("street", self.m_street);
    visit("city", self.m_city);
    visit("country", self.m_country);
    visit("endpoints", self.m_endpoints);
    visit("environmentName", self.m_environmentName);
    visit("logo", self.m_logo);
    visit("ntpServer", self.m_ntpServer);
    visit("supportedLanguages", self.m_supportedLanguages);
}

SWAGGER_MODEL_OPERATIONS(TaxCorePublicConfiguration)

}  // namespace io::swagger::client::model
