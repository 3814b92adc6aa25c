/*
 * Declares a model whose members are all optional: single texts, one text map for the endpoints
 * and one list of texts for the languages.
 */
#pragma once
// The processor's environment parameters; the one model that reads a map.
#include "fiscal_client/models/ModelFields.h"

namespace io::swagger::client::model {

class TaxCorePublicConfiguration : public ModelBase {
public:
    SWAGGER_MODEL_DECLARATIONS

    template <class Self, class V>
    static void Members(Self& self, V& visit);

    // A new member needs its macro here and a matching visit line in Members, or visitors pass
    // over it.
    SWAGGER_OPTIONAL(std::string, OrganizationName, organizationName)
    SWAGGER_OPTIONAL(std::string, ServerTimeZone, serverTimeZone)
    SWAGGER_OPTIONAL(std::string, Street, street)
    SWAGGER_OPTIONAL(std::string, City, city)
    SWAGGER_OPTIONAL(std::string, Country, country)
    SWAGGER_OPTIONAL_REF(TextMap, Endpoints, endpoints)
    SWAGGER_OPTIONAL(std::string, EnvironmentName, environmentName)
    SWAGGER_OPTIONAL(std::string, Logo, logo)
    SWAGGER_OPTIONAL(std::string, NtpServer, ntpServer)
    SWAGGER_OPTIONAL_REF(std::vector<std::string>, SupportedLanguages, supportedLanguages)
};

}  // namespace io::swagger::client::model
