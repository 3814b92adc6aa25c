#pragma once
// The client certificate one processor connection presents: the leaf, its
// private key and the chain that goes with it. Made once by the certificate
// store or the PKCS#12 loader and never changed after, so a TLS callback can
// hold it by value while the settings make a new one beside it.
#include <openssl/types.h>

#include <memory>
#include <string>
#include <vector>

namespace sys {

class ClientCredential {
public:
    // Takes a reference of its own to each object; the leaf must match the key.
    ClientCredential(X509* leaf, EVP_PKEY* key, const std::vector<X509*>& chain);
    ~ClientCredential();
    ClientCredential(const ClientCredential&) = delete;
    ClientCredential& operator=(const ClientCredential&) = delete;

    X509* leaf() const { return leaf_; }
    EVP_PKEY* key() const { return key_; }
    const std::vector<X509*>& chain() const { return chain_; }

private:
    X509* leaf_;
    EVP_PKEY* key_;
    std::vector<X509*> chain_;
};

using CredentialPtr = std::shared_ptr<const ClientCredential>;

// A credential, or the message that says why there is none.
struct CredentialResult {
    CredentialPtr credential;
    std::string error;  // UTF-8, as shown to the cashier; empty with a credential
};

}  // namespace sys
