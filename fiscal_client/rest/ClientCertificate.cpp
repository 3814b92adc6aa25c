#include "fiscal_client/rest/ClientCertificate.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

namespace io::swagger::client::api {

void AttachClientCredential(web::http::client::http_client_config& settings, sys::CredentialPtr credential,
                            const std::string& extraTrustAnchor) {
    // Runs on the HTTP client's worker thread for each new connection. It
    // must not throw there; whatever fails here fails the handshake instead.
    settings.set_ssl_context_callback([credential, extraTrustAnchor](boost::asio::ssl::context& context) {
        SSL_CTX* ctx = context.native_handle();
        if (!extraTrustAnchor.empty())
            SSL_CTX_load_verify_locations(ctx, extraTrustAnchor.c_str(), nullptr);
        if (credential) {
            SSL_CTX_use_certificate(ctx, credential->leaf());
            SSL_CTX_use_PrivateKey(ctx, credential->key());
            for (X509* cert : credential->chain())
                SSL_CTX_add1_chain_cert(ctx, cert);
            SSL_CTX_check_private_key(ctx);
        }
        ERR_clear_error();
    });
}

}  // namespace io::swagger::client::api
