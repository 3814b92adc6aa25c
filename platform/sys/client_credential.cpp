/*
 * Holds one OpenSSL reference to the leaf, the key and each chain certificate from construction to
 * destruction, so the caller still frees its own references.
 */
#include "platform/sys/client_credential.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace sys {

ClientCredential::ClientCredential(X509* leaf, EVP_PKEY* key, const std::vector<X509*>& chain)
    : leaf_(leaf), key_(key), chain_(chain) {
    X509_up_ref(leaf_);
    EVP_PKEY_up_ref(key_);
    for (X509* cert : chain_)
        X509_up_ref(cert);
}

ClientCredential::~ClientCredential() {
    for (X509* cert : chain_)
        X509_free(cert);
    EVP_PKEY_free(key_);
    X509_free(leaf_);
}

}  // namespace sys
