/*
 * Builds a folder of keys and certificates for testing TLS connections, covering the good case and
 * two that a client should refuse: an unknown CA and a wrong host name. Each certificate is made
 * in memory, signed by its issuer and then written as PEM, with the client's pair also packed
 * twice as PKCS#12 under one random password. A failed check throws std::runtime_error, which can
 * leave a partly written folder. Loading takes the existing files when all are present and
 * otherwise remakes the whole set, because the certificates depend on one another.
 */
#include "tools/processor_sim/CertificateKit.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/sys/pkcs12.h"

namespace processor_sim {

namespace fs = std::filesystem;

namespace {

// Wraps an OpenSSL free function as a stateless type, so the owning pointers below release their
// object on every path, including when Check throws.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void Check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test certificates: ") + what);
}

KeyPtr NewKey() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// The context names both the certificate and its issuer because some values are computed from
// them: "hash" is taken from the certificate's public key, which must already be set.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    Check(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made here still has to be freed; -1 appends it
    // at the end.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

struct Issuer {
    X509* cert;
    EVP_PKEY* key;
};

enum class Kind { Ca, Server, Client };

// issuer.cert == nullptr makes a self-signed certificate.
CertPtr NewCertificate(EVP_PKEY* key, const char* commonName, Kind kind, Issuer issuer, const char* altNames) {
    CertPtr cert(X509_new());
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the number within 16 bytes in DER: a first byte of 0xFF would
    // need a zero byte before it to stay positive, while 0x7F does not.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from one day back, so that a peer whose clock runs somewhat behind still accepts a new
    // certificate; it ends 825 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 825L * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Trob test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                               0);
    // A self-signed certificate is its own issuer, so its subject name must be complete before it
    // is copied as the issuer name.
    X509* signer = issuer.cert ? issuer.cert : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    switch (kind) {
    case Kind::Ca:
        AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
        break;
    case Kind::Server:
        AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        // Clients match the host against these names, so a server certificate needs altNames; the
        // other kinds pass null and do not read it.
        AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
        break;
    case Kind::Client:
        AddExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        AddExtension(cert.get(), signer, NID_ext_key_usage, "clientAuth");
        break;
    }
    // Signing comes last because the signature covers every field and extension set above.
    // X509_sign returns the signature's length, or 0 on failure.
    Check(X509_sign(cert.get(), issuer.key ? issuer.key : key, EVP_sha256()) > 0, "signing");
    return cert;
}

// Creates or overwrites a file that only the owner can read. O_NOFOLLOW makes the open fail when
// the path is a symbolic link.
void WritePrivate(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    Check(fd >= 0, "open for writing");
    // The mode given to open counts only for a new file, so a file left from an earlier run gets
    // 0600 here.
    fchmod(fd, 0600);
    // A short write counts as a failure; the result is kept so that the descriptor is closed
    // before Check throws.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ::close(fd);
    Check(ok, "write");
}

// The data pointer belongs to the BIO, so the bytes are copied while it still lives. The explicit
// length matters for PKCS#12, which is binary and may contain zero bytes.
std::string FromBio(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, size_t(length));
}

// PEM text made by one of OpenSSL's writers, into a private file.
template <class Writer>
void WritePem(const fs::path& path, Writer write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    write(bio.get());
    WritePrivate(path, FromBio(bio.get()));
}

void WriteCert(const fs::path& path, X509* cert) {
    WritePem(path, [cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
}

// The null cipher and password write the key unencrypted, so only the file mode and the folder's
// mode restrict access to it.
void WriteKey(const fs::path& path, EVP_PKEY* key) {
    WritePem(path, [key](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
}

void WriteP12(const fs::path& path, const std::string& password, EVP_PKEY* key, X509* cert, X509* ca,
              int keyNid, int certNid) {
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, ca);
    PKCS12* p12 = PKCS12_create(password.c_str(), "Trob test client", key, cert, chain, keyNid, certNid, 0, 0, 0);
    // Frees only the stack, not the certificates in it: ca is still owned by the caller.
    sk_X509_free(chain);
    Check(p12 != nullptr, "PKCS#12");
    BioPtr bio(BIO_new(BIO_s_mem()));
    i2d_PKCS12_bio(bio.get(), p12);
    PKCS12_free(p12);
    WritePrivate(path, FromBio(bio.get()));
}

// 18 characters: the register's record holds a certificate password of 19
// at most.
std::string RandomPassword() {
    unsigned char bytes[9];
    Check(RAND_bytes(bytes, sizeof bytes) == 1, "random");
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // Each byte gives two hexadecimal digits, high half first: 0xA3 becomes "a3", and 9 bytes
    // become 18 characters.
    for (unsigned char b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path& path) {
    BioPtr bio(BIO_new_file(path.c_str(), "rb"));
    if (!bio)
        return {};
    std::string text;
    char buffer[256];
    for (int n; (n = BIO_read(bio.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    return text;
}

// Only composes names and touches no file. p12Password and clientSubject stay empty until the
// caller fills them, and "client.pass" has no field, so both callers name it themselves.
CertificateKit Paths(const fs::path& folder) {
    CertificateKit kit;
    kit.folder = folder;
    kit.caCert = folder / "ca.pem";
    kit.serverCert = folder / "server.pem";
    kit.serverKey = folder / "server.key";
    kit.clientCert = folder / "client.pem";
    kit.clientKey = folder / "client.key";
    kit.untrustedCaCert = folder / "untrusted-ca.pem";
    kit.untrustedServerCert = folder / "untrusted-server.pem";
    kit.untrustedServerKey = folder / "untrusted-server.key";
    kit.wrongHostCert = folder / "wrong-host.pem";
    kit.wrongHostKey = folder / "wrong-host.key";
    kit.clientP12 = folder / "client.p12";
    kit.clientP12Legacy = folder / "client-legacy.p12";
    return kit;
}

}  // namespace

void LoadLegacyProvider() { sys::LoadPkcs12Providers(); }

std::string SubjectText(const fs::path& pemCertificate) {
    BioPtr in(BIO_new_file(pemCertificate.c_str(), "r"));
    if (!in)
        return {};
    CertPtr cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return {};
    BioPtr out(BIO_new(BIO_s_mem()));
    // The RFC 2253 form lists the name's parts in reverse: O was added before CN, so CN is printed
    // first.
    X509_NAME_print_ex(out.get(), X509_get_subject_name(cert.get()), 0, XN_FLAG_RFC2253);
    return FromBio(out.get());
}

CertificateKit MakeCertificateKit(const fs::path& folder) {
    fs::create_directories(folder);
    // An existing folder keeps its old mode through create_directories, so the mode is replaced
    // before the first key is written.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    CertificateKit kit = Paths(folder);

    // The issuers are passed as borrowed pointers, so each CA and its key must outlive the signing
    // of its certificates. Neither CA key is saved, so a finished set cannot be extended later,
    // only remade.
    auto caKey = NewKey();
    auto ca = NewCertificate(caKey.get(), "Trob test CA", Kind::Ca, {nullptr, nullptr}, nullptr);
    auto serverKey = NewKey();
    auto server = NewCertificate(serverKey.get(), "127.0.0.1", Kind::Server, {ca.get(), caKey.get()},
                                 "IP:127.0.0.1,DNS:localhost");
    auto clientKey = NewKey();
    auto client = NewCertificate(clientKey.get(), "Trob test client", Kind::Client, {ca.get(), caKey.get()}, nullptr);
    // This server has the same name and addresses as the good one, so a client that trusts only
    // the first CA can refuse it only for its issuer.
    auto otherCaKey = NewKey();
    auto otherCa = NewCertificate(otherCaKey.get(), "Untrusted test CA", Kind::Ca, {nullptr, nullptr}, nullptr);
    auto otherServerKey = NewKey();
    auto otherServer = NewCertificate(otherServerKey.get(), "127.0.0.1", Kind::Server,
                                      {otherCa.get(), otherCaKey.get()}, "IP:127.0.0.1,DNS:localhost");
    // Signed by the first CA, so here the chain holds and only the host name is wrong.
    auto wrongHostKey = NewKey();
    auto wrongHost = NewCertificate(wrongHostKey.get(), "other.invalid", Kind::Server, {ca.get(), caKey.get()},
                                    "DNS:other.invalid,IP:192.0.2.1");

    WriteCert(kit.caCert, ca.get());
    WriteCert(kit.serverCert, server.get());
    WriteKey(kit.serverKey, serverKey.get());
    WriteCert(kit.clientCert, client.get());
    WriteKey(kit.clientKey, clientKey.get());
    WriteCert(kit.untrustedCaCert, otherCa.get());
    WriteCert(kit.untrustedServerCert, otherServer.get());
    WriteKey(kit.untrustedServerKey, otherServerKey.get());
    WriteCert(kit.wrongHostCert, wrongHost.get());
    WriteKey(kit.wrongHostKey, wrongHostKey.get());

    kit.p12Password = RandomPassword();
    WritePrivate(folder / "client.pass", kit.p12Password);
    WriteP12(kit.clientP12, kit.p12Password, clientKey.get(), client.get(), ca.get(), NID_aes_256_cbc,
             NID_aes_256_cbc);
    // Must come before the next call: OpenSSL 3 keeps RC2 in the legacy provider, and without it
    // PKCS12_create fails.
    LoadLegacyProvider();  // old Windows exports use RC2
    WriteP12(kit.clientP12Legacy, kit.p12Password, clientKey.get(), client.get(), ca.get(),
             NID_pbe_WithSHA1And3_Key_TripleDES_CBC, NID_pbe_WithSHA1And40BitRC2_CBC);
    // Read back from the written file, the same way as when an existing set is loaded.
    kit.clientSubject = SubjectText(kit.clientCert);
    return kit;
}

CertificateKit LoadOrMakeCertificateKit(const fs::path& folder) {
    CertificateKit kit = Paths(folder);
    // One missing file remakes everything, since a single certificate cannot be signed again
    // without the CA key. Only existence is tested, not content.
    for (const auto& path : {kit.caCert, kit.serverCert, kit.serverKey, kit.clientCert, kit.clientKey,
                             kit.untrustedCaCert, kit.untrustedServerCert, kit.untrustedServerKey, kit.wrongHostCert,
                             kit.wrongHostKey, kit.clientP12, kit.clientP12Legacy, folder / "client.pass"})
        if (!fs::exists(path))
            return MakeCertificateKit(folder);
    // The password was written without a line end, so it needs no trimming.
    kit.p12Password = ReadFile(folder / "client.pass");
    kit.clientSubject = SubjectText(kit.clientCert);
    return kit;
}

}  // namespace processor_sim
