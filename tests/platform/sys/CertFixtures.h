/*
 * Builds certificates, keys and PKCS#12 containers in memory, writes them to files with exact
 * permissions, and checks what a credential lookup returned. The makers return owning handles or
 * byte strings, which a test passes to WriteFile before it calls the loader. ExpectOutcome then
 * compares the result with the expected error or subject. Failed setup steps that are checked
 * throw through Require, so a broken fixture is not mistaken for a loader result.
 */
#pragma once
// Certificates the store and loader tests need beyond the simulator's kit:
// a chosen issuer and serial number, PEM files with chosen contents and
// modes, PKCS#12 with its bags in a chosen order.
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sys/client_credential.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/CertificateKit.h"

namespace cert_fixtures {

// A suite that shares one simulator kit (CA, client, PKCS#12 forms).
class KitSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder comes first because the kit is made inside it; teardown goes the other way
        // round. Both are shared by the whole suite, so tests should leave them unchanged.
        kitFolder_ = new testing_support::TempDir();
        kit_ = new processor_sim::CertificateKit(processor_sim::MakeCertificateKit(kitFolder_->path() / "kit"));
    }
    static void TearDownTestSuite() {
        delete kit_;
        delete kitFolder_;
    }
    static inline testing_support::TempDir* kitFolder_ = nullptr;
    static inline processor_sim::CertificateKit* kit_ = nullptr;
};

// Lets unique_ptr release OpenSSL objects with the library's own free function, also when Require
// throws.
struct CertFree { void operator()(X509* p) const { X509_free(p); } };
struct KeyFree { void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); } };
using Cert = std::unique_ptr<X509, CertFree>;
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

inline void Require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("fixture: ") + what);
}

struct Identity {
    Cert cert;
    Key key;
};

// A self-signed certificate: its issuer is "commonName, organisation".
inline Identity SelfSigned(const std::string& commonName, const std::vector<unsigned char>& serial,
                           const std::string& organisation = "Test") {
    Identity id{Cert(X509_new()), Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"))};
    Require(id.cert && id.key, "key");
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(id.cert.get(), 2);
    // The serial is read as a big-endian number: the bytes 01 00 give 256. Leading zero bytes do
    // not change it.
    BIGNUM* bn = BN_bin2bn(serial.data(), int(serial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(id.cert.get()));
    BN_free(bn);
    // Valid from one day (86400 seconds) ago until one day ahead, so small clock differences do
    // not matter.
    X509_gmtime_adj(X509_getm_notBefore(id.cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(id.cert.get()), 86400);
    X509_set_pubkey(id.cert.get(), id.key.get());
    // This name belongs to the certificate: entries are added in place and it must not be freed.
    X509_NAME* name = X509_get_subject_name(id.cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(organisation.c_str()), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // Copying the finished subject makes the certificate its own issuer. Signing has to come last,
    // because the signature covers all fields set before it.
    X509_set_issuer_name(id.cert.get(), name);
    Require(X509_sign(id.cert.get(), id.key.get(), EVP_sha256()) > 0, "sign");
    return id;
}

// Takes over the BIO and frees it. The data pointer leads into the BIO's buffer, so the text is
// copied before that.
inline std::string FromBio(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string text(data, size_t(n));
    BIO_free(bio);
    return text;
}

inline std::string Pem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return FromBio(bio);
}

// passphrase non-empty: PKCS#8 encrypted with AES.
inline std::string Pem(EVP_PKEY* key, const std::string& passphrase = "") {
    BIO* bio = BIO_new(BIO_s_mem());
    // An empty passphrase writes the key unencrypted.
    if (passphrase.empty())
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    else
        PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), passphrase.data(), int(passphrase.size()),
                                      nullptr, nullptr);
    return FromBio(bio);
}

// Returns the first certificate in the file; any that follow are not read. The BIO is freed before
// the result is checked, so a throw does not leak it.
inline Cert ReadCert(const std::filesystem::path& pem) {
    BIO* bio = BIO_new_file(pem.c_str(), "r");
    Require(bio, "open certificate");
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    Require(cert, "read certificate");
    return Cert(cert);
}

// Meant for unencrypted keys: without a callback or passphrase OpenSSL would ask for one at the
// terminal.
inline Key ReadKey(const std::filesystem::path& pem) {
    BIO* bio = BIO_new_file(pem.c_str(), "r");
    Require(bio, "open key");
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    Require(key, "read key");
    return Key(key);
}

// Takes over p12 and frees it, so callers must not use it afterwards. A null from a failed
// creation throws here.
inline std::string Der(PKCS12* p12) {
    Require(p12, "PKCS#12");
    BIO* bio = BIO_new(BIO_s_mem());
    i2d_PKCS12_bio(bio, p12);
    PKCS12_free(p12);
    return FromBio(bio);
}

// The usual layout: the key's certificate first, then the chain.
inline std::string Pkcs12(const char* password, EVP_PKEY* key, X509* cert, const std::vector<X509*>& chain) {
    // The stack holds bare pointers without taking references, so only the stack itself is freed
    // below and the certificates stay with the caller.
    STACK_OF(X509)* ca = sk_X509_new_null();
    for (X509* c : chain)
        sk_X509_push(ca, c);
    PKCS12* p12 = PKCS12_create(password, "test", key, cert, ca, NID_aes_256_cbc, NID_aes_256_cbc, 0, 0, 0);
    sk_X509_free(ca);
    return Der(p12);
}

// The chain's certificates in their own bags before the key's certificate,
// as some exports write them.
inline std::string Pkcs12ChainFirst(const char* password, EVP_PKEY* key, X509* cert,
                                    const std::vector<X509*>& chain) {
    STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
    for (X509* c : chain)
        Require(PKCS12_add_cert(&bags, c), "chain bag");
    // Added after the chain, so position no longer tells which certificate belongs to the key.
    PKCS12_SAFEBAG* certBag = PKCS12_add_cert(&bags, cert);
    PKCS12_SAFEBAG* keyBag = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
    keyBag = PKCS12_add_key(&keyBags, key, 0, PKCS12_DEFAULT_ITER, NID_aes_256_cbc, password);
    unsigned char id[EVP_MAX_MD_SIZE];
    unsigned int idLength = 0;
    // The certificate's SHA-1 digest serves as the local key id on both bags; the equal ids are
    // what pairs the key with its certificate.
    X509_digest(cert, EVP_sha1(), id, &idLength);
    Require(certBag && keyBag && PKCS12_add_localkeyid(certBag, id, int(idLength)) &&
                PKCS12_add_localkeyid(keyBag, id, int(idLength)),
            "bags");
    STACK_OF(PKCS7)* safes = nullptr;
    // The certificates are encrypted as a whole safe. The key bag is already encrypted with the
    // password, so its safe is added as plain data, which -1 selects.
    Require(PKCS12_add_safe(&safes, bags, NID_aes_256_cbc, PKCS12_DEFAULT_ITER, password) &&
                PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr),
            "safes");
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(keyBags, PKCS12_SAFEBAG_free);
    PKCS12* p12 = PKCS12_add_safes(safes, 0);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    // The MAC covers the packed safes, so it is set once they are complete. The -1 lets OpenSSL
    // measure the password's length.
    Require(p12 && PKCS12_set_mac(p12, password, -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr), "mac");
    return Der(p12);
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes, mode_t mode = 0600) {
    // The mode given to open is reduced by the umask and ignored for an existing file, so fchmod
    // sets it again: 0644 under umask 077 would otherwise become 0600.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    Require(fd >= 0, "create file");
    ::fchmod(fd, mode);
    // A short write counts as failure; the descriptor is closed before the check can throw.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    Require(ok, "write file");
}

// RFC 2253 form with UTF-8 left as it is.
inline std::string SubjectLine(const X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    // RFC 2253 order is reversed, so SelfSigned with common name "A" reads "CN=A,O=Test". Without
    // the cleared flag, "Č" would appear as the escape \C4\8C.
    X509_NAME_print_ex(bio, X509_get_subject_name(cert), 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
    return FromBio(bio);
}

// Checks a lookup's outcome: the error text and no credential, or (error
// null) a credential whose leaf has subject and matches its key, with no
// error text. OpenSSL's error queue is empty either way.
inline void ExpectOutcome(const sys::CredentialResult& got, const char* error, const std::string& subject,
                          const std::string& what) {
    // Looked at before the OpenSSL calls below, which could add errors of their own. Peeking
    // leaves the queue as it is.
    EXPECT_EQ(ERR_peek_error(), 0u) << what;
    EXPECT_EQ(got.error, error ? error : "") << what;
    if (error) {
        EXPECT_EQ(got.credential, nullptr) << what;
        return;
    }
    // A missing credential ends this function before it is dereferenced, but the calling test goes
    // on.
    ASSERT_NE(got.credential, nullptr) << what;
    EXPECT_EQ(SubjectLine(got.credential->leaf()), subject) << what;
    EXPECT_EQ(X509_check_private_key(got.credential->leaf(), got.credential->key()), 1) << what;
}

}  // namespace cert_fixtures
