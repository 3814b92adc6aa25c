/*
 * Finds a client certificate with its private key in a folder of PEM and PKCS#12 files, by issuer
 * text and serial number. FindInCertStore lists the folder, reads the files one by one in name
 * order and stops at the first whose leaf certificate matches both. A file that cannot be used is
 * skipped without a message, so the caller sees only two failures: the store did not open, or
 * nothing matched. The settings can replace the default folder.
 */
#include "platform/sys/cert_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/sys/pkcs12.h"
#include "platform/sys/secret_file.h"
#include "platform/sys/settings_store.h"
#include "platform/sys/utf.h"

namespace sys {

const char* const kStoreUnopenableText = "Nije uspelo otvaranje sistemskog skladišta sertifikata.";
const char* const kNoMatchingCertificateText = "Nije pronađen sertifikat sa datim parametrima.";

std::string DefaultCertStoreFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::string base;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask, and HOME is used
    // instead.
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : "") + "/.local/share";
    }
    return base + "/Lumvar/Trob/certs";
}

std::string CertStoreFolder(const SettingsStore& settings) {
    // An empty setting counts as unset and gives the default folder.
    const auto folder = settings.readString(kCertStoreFolderValue);
    return folder && !folder->empty() ? toUtf8(*folder) : DefaultCertStoreFolder();
}

std::string ExtraTrustAnchor(const SettingsStore& settings) {
    return toUtf8(settings.readString(kExtraTrustAnchorValue).value_or(u""));
}

std::string IssuerText(const X509* cert) {
    BIO* out = BIO_new(BIO_s_mem());
    if (!out)
        return {};
    // No escaping: the search text is typed as the name reads.
    const unsigned long flags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_DN_REV | XN_FLAG_FN_NONE | ASN1_STRFLGS_UTF8_CONVERT;
    // The flags print values only, without field names, last component first and in UTF-8: C=RS,
    // O=Firm, CN=Firm CA reads "Firm CA, Firm, RS". Changing them changes what issuer search texts
    // match.
    X509_NAME_print_ex(out, X509_get_issuer_name(cert), 0, flags);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    // The data still belongs to the BIO, so it is copied before the BIO is freed.
    std::string text(data, size_t(length > 0 ? length : 0));
    BIO_free(out);
    return text;
}

namespace {

// Capitals of code page 1250 beyond ASCII; each small letter is the capital
// + 0x20 in Latin-1 and + 1 in Latin Extended-A.
constexpr char16_t kCp1250Capitals[] = {
    u'Á', u'Â', u'Ä', u'Ç', u'É', u'Ë', u'Í', u'Î', u'Ó', u'Ô', u'Ö', u'Ú', u'Ü', u'Ý',
    u'Ă', u'Ą', u'Ć', u'Č', u'Ď', u'Đ', u'Ę', u'Ě', u'Ĺ', u'Ľ', u'Ł', u'Ń', u'Ň', u'Ő',
    u'Ŕ', u'Ř', u'Ś', u'Ş', u'Š', u'Ţ', u'Ť', u'Ů', u'Ű', u'Ź', u'Ż', u'Ž',
};

char16_t FoldLetter(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 0x20);
    if (c >= 0x0410 && c <= 0x042F)  // А..Я
        return char16_t(c + 0x20);
    if (c >= 0x0400 && c <= 0x040F)  // Ѐ..Џ: Ђ, Ј, Љ, Њ, Ћ, Џ...
        return char16_t(c + 0x50);
    // The table is needed because Latin Extended-A has capitals at both even and odd codes: Č is
    // U+010C, Ž is U+017D. Ü (U+00DC) becomes U+00FC, Č becomes U+010D; a letter outside the table
    // stays as it is.
    if (c >= 0x00C0 && c <= 0x017F &&
        std::find(std::begin(kCp1250Capitals), std::end(kCp1250Capitals), c) != std::end(kCp1250Capitals))
        return char16_t(c < 0x0100 ? c + 0x20 : c + 1);
    return c;
}

std::u16string Folded(std::string_view utf8) {
    std::u16string text = fromUtf8(utf8);
    for (char16_t& c : text)
        c = FoldLetter(c);
    return text;
}

// A character that is no hex digit gives its own code, not an error.
int DigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return static_cast<unsigned char>(c);
}

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The mark may stand anywhere, since a PEM file can carry plain text before its first block.
bool IsPem(const SecretBytes& bytes) {
    static const char mark[] = "-----BEGIN ";
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    return std::search(begin, begin + bytes.size(), mark, mark + sizeof mark - 1) != begin + bytes.size();
}

// Certificates in file order and the first unencrypted key; an encrypted
// key (PKCS#8 or a Proc-Type header) is no key here.
CredentialPtr ParsePem(const SecretBytes& bytes) {
    BioPtr in(BIO_new_mem_buf(bytes.data(), int(bytes.size())));
    if (!in)
        return nullptr;
    std::vector<CertPtr> certs;
    KeyPtr key;
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    while (PEM_read_bio(in.get(), &name, &header, &data, &length)) {
        // d2i functions move the pointer they are given, so a copy goes in and data stays valid
        // for freeing.
        const unsigned char* p = data;
        if (std::strcmp(name, "CERTIFICATE") == 0) {
            if (X509* cert = d2i_X509(nullptr, &p, length))
                certs.emplace_back(cert);
        } else if (!key && header[0] == '\0' &&
                   (std::strcmp(name, "PRIVATE KEY") == 0 || std::strcmp(name, "EC PRIVATE KEY") == 0 ||
                    std::strcmp(name, "RSA PRIVATE KEY") == 0)) {
            // If decoding fails, key stays empty and a later key block gets its turn.
            key.reset(d2i_AutoPrivateKey(nullptr, &p, length));
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        // This block may have held the private key, so it is wiped before it is freed.
        OPENSSL_clear_free(data, size_t(length));
    }
    // Even a normal end of input leaves an error in OpenSSL's queue, where a later call could
    // mistake it for its own.
    ERR_clear_error();
    if (!key)
        return nullptr;
    // The leaf is the first certificate that fits the key, wherever it stands in the file; the
    // others become the chain.
    auto leaf = std::find_if(certs.begin(), certs.end(),
                             [&](const CertPtr& c) { return X509_check_private_key(c.get(), key.get()) == 1; });
    ERR_clear_error();
    if (leaf == certs.end())
        return nullptr;
    std::vector<X509*> chain;
    for (const auto& c : certs)
        if (c != *leaf)
            chain.push_back(c.get());
    // certs and key free their objects on return, so the credential must hold its own references
    // or copies.
    return std::make_shared<const ClientCredential>(leaf->get(), key.get(), chain);
}

// The credential of one file of the folder; null when it is skipped.
CredentialPtr ReadStoreFile(int dirFd, const char* name) {
    // Opening relative to dirFd stays in the folder that ListStore checked, even if its path is
    // renamed meanwhile. O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO from
    // hanging the open.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st;
    SecretBytes bytes;
    // One permission bit for group or others is enough to skip the file: 0600 and 0400 pass, 0640
    // does not.
    const bool ok = ::fstat(fd, &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 && ReadSecretFile(fd, st, bytes);
    ::close(fd);
    if (!ok)
        return nullptr;
    if (IsPem(bytes))
        return ParsePem(bytes);
    return ParsePkcs12(bytes.data(), bytes.size(), "");
}

// The folder's file names in name order; false when the store cannot open.
bool ListStore(const std::string& folder, int& dirFd, std::vector<std::string>& names) {
    dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    struct stat st;
    // The folder must belong to the effective user with mode exactly 0700; 0750, 0500 and 01700
    // are all refused. The descriptor is duplicated because closedir closes the one it was given,
    // while the caller still needs dirFd to open the files and closes it afterwards.
    const int listFd = ::fstat(dirFd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700
                           ? ::dup(dirFd)
                           : -1;
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dirFd);
        dirFd = -1;
        return false;
    }
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    // readdir promises no order; sorting makes the same file win each time when several match.
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

// An empty part is found in every text, so an empty issuer leaves the choice to the serial.
bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
    return Folded(text).find(Folded(part)) != std::u16string::npos;
}

std::vector<unsigned char> SerialBytes(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != ':')
            digits += c;
    // An odd count gets a leading zero so that digits pair from the right: "1A:2b 3" becomes
    // "01A2b3", then the bytes 01 A2 B3.
    if (digits.size() % 2)
        digits.insert(digits.begin(), '0');
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(DigitValue(digits[i]) * 16 + DigitValue(digits[i + 1])));
    return bytes;
}

std::vector<unsigned char> SerialContent(const X509* cert) {
    const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
    // The first call only measures; the second writes the DER and moves its pointer, hence the
    // separate out.
    const int size = i2d_ASN1_INTEGER(serial, nullptr);
    if (size <= 0)
        return {};
    std::vector<unsigned char> der(static_cast<size_t>(size));
    unsigned char* out = der.data();
    i2d_ASN1_INTEGER(serial, &out);
    const unsigned char* p = der.data();
    long length = 0;
    int tag = 0, cls = 0;
    // This steps p past tag and length, so 02 02 01 A2 yields 01 A2. A positive serial whose top
    // bit is set keeps its leading 00 byte, and the searched text must spell that 00 too.
    if (ASN1_get_object(&p, &length, &tag, &cls, size) & 0x80) {
        ERR_clear_error();
        return {};
    }
    return std::vector<unsigned char>(p, p + length);
}

CredentialResult FindInCertStore(const std::string& folder, std::string_view issuer, std::string_view serial) {
    int dirFd = -1;
    std::vector<std::string> names;
    if (!ListStore(folder, dirFd, names))
        return {nullptr, kStoreUnopenableText};
    const std::vector<unsigned char> wanted = SerialBytes(serial);
    CredentialPtr found;
    for (const auto& name : names) {
        CredentialPtr credential = ReadStoreFile(dirFd, name.c_str());
        if (credential && ContainsIgnoringCase(IssuerText(credential->leaf()), issuer) &&
            SerialContent(credential->leaf()) == wanted) {
            found = credential;
            break;
        }
    }
    ::close(dirFd);
    if (!found)
        return {nullptr, kNoMatchingCertificateText};
    return {found, {}};
}

}  // namespace sys
