/*
 * Turns a PKCS#12 file into a client credential. ImportPfxFile checks that the path exists, reads
 * the bytes into a buffer that wipes itself and passes them to ParsePkcs12, which loads the
 * providers, decodes the container and picks out key, leaf and chain. A missing file has its own
 * message; failures after that check share one text, since the steps report only success or
 * failure.
 */
#include "platform/sys/pkcs12.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/sys/secret_file.h"

namespace sys {

const char* const kPfxMissingText = "Fajl sertifikata nije pronađen na zadatoj putanji.";
const char* const kPfxUnreadableText = "Nije uspelo učitavanje sertifikata. Mogući razlog je pogrešna lozinka.";

bool LoadPkcs12Providers() {
    struct Providers {
        // Once a provider is loaded explicitly, OpenSSL no longer loads the default one by itself,
        // so both are named here.
        OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        ~Providers() {
            if (legacy)
                OSSL_PROVIDER_unload(legacy);
            if (standard)
                OSSL_PROVIDER_unload(standard);
        }
    };
    // Built on the first call only, so a failed load is not tried again.
    static Providers providers;
    ERR_clear_error();
    return providers.standard && providers.legacy;
}

CredentialPtr ParsePkcs12(const unsigned char* bytes, size_t size, const char* password) {
    LoadPkcs12Providers();
    if (size > size_t(LONG_MAX))
        return nullptr;
    // d2i_PKCS12 advances the pointer it is given, so it gets a copy.
    const unsigned char* in = bytes;
    PKCS12* p12 = d2i_PKCS12(nullptr, &in, long(size));
    EVP_PKEY* key = nullptr;
    X509* leaf = nullptr;
    STACK_OF(X509)* others = nullptr;
    CredentialPtr credential;
    if (p12 && PKCS12_parse(p12, password, &key, &leaf, &others) && key && leaf) {
        std::vector<X509*> chain;
        // With no further certificates the stack may be null; sk_X509_num then returns -1 and the
        // loop is skipped.
        for (int i = 0; i < sk_X509_num(others); ++i)
            chain.push_back(sk_X509_value(others, i));
        credential = std::make_shared<const ClientCredential>(leaf, key, chain);
    }
    // Runs on success too, so the credential cannot lean on the references held here. The free
    // functions accept null, which covers each partial failure.
    sk_X509_pop_free(others, X509_free);
    X509_free(leaf);
    EVP_PKEY_free(key);
    PKCS12_free(p12);
    ERR_clear_error();
    return credential;
}

CredentialResult ImportPfxFile(const std::string& path, const std::string& password) {
    if (::access(path.c_str(), F_OK) != 0)
        return {nullptr, kPfxMissingText};
    SecretBytes bytes;
    if (!ReadSecretFile(AT_FDCWD, path.c_str(), bytes))
        return {nullptr, kPfxUnreadableText};
    CredentialPtr credential = ParsePkcs12(bytes.data(), bytes.size(), password.c_str());
    if (!credential)
        return {nullptr, kPfxUnreadableText};
    return {credential, {}};
}

}  // namespace sys
