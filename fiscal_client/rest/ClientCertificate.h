#pragma once
// The virtual processor's client certificate on an HTTP client's settings.
// The TLS callback holds the credential by value, so a connection made from
// these settings keeps the certificate it started with while new settings
// with another one replace them. The server's certificate and name are still
// checked against the system's CAs; an extra anchor only adds one more CA.
#include <cpprest/http_client.h>

#include <string>

#include "platform/sys/client_credential.h"

namespace io::swagger::client::api {

// Replaces the settings' TLS callback. extraTrustAnchor: a PEM file of CA
// certificates, "" for none.
void AttachClientCredential(web::http::client::http_client_config& settings, sys::CredentialPtr credential,
                            const std::string& extraTrustAnchor = "");

}  // namespace io::swagger::client::api
