#pragma once
// The user's personal certificate store: a private folder of files, each one
// certificate with its private key. A file is PEM (the certificate, its
// unencrypted key, any chain certificates) or PKCS#12 with an empty password.
//
// The folder must belong to the user and be 0700, or the store does not
// open. A file that group or others may touch, one that is not a regular
// file, or one whose certificates do not include the key's is skipped.
// Files are searched in name order and every one that matches is tried.
#include <openssl/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/client_credential.h"

namespace sys {

class SettingsStore;

extern const char* const kStoreUnopenableText;
extern const char* const kNoMatchingCertificateText;

// $XDG_DATA_HOME/Lumvar/Trob/certs, else ~/.local/share/Lumvar/Trob/certs.
std::string DefaultCertStoreFolder();
// The store's folder from the settings, the default when it is not set.
inline constexpr char16_t kCertStoreFolderValue[] = u"CertStoreFolder";
std::string CertStoreFolder(const SettingsStore& settings);
// A CA file trusted beside the system's for the processor's server, or "".
inline constexpr char16_t kExtraTrustAnchorValue[] = u"ExtraTrustAnchor";
std::string ExtraTrustAnchor(const SettingsStore& settings);

// The certificate's issuer as the search reads it: values only, most
// specific first, ", " between them, UTF-8 ("Test CA, Firma, RS").
std::string IssuerText(const X509* cert);
// Whether text contains part, letters compared without case: ASCII, the
// letters of code page 1250 and Cyrillic. Both are UTF-8.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);

// The serial number text as bytes, most significant first: blanks and ':'
// dropped, a '0' put before an odd count of digits, and each pair one byte
// (a character that is no hex digit counts as its own code).
std::vector<unsigned char> SerialBytes(std::string_view text);
// The serial number as DER writes it, without tag and length (a leading 00
// stays).
std::vector<unsigned char> SerialContent(const X509* cert);

// The first certificate of the folder whose issuer contains issuer and
// whose serial number is serial, with its key and chain.
CredentialResult FindInCertStore(const std::string& folder, std::string_view issuer, std::string_view serial);

}  // namespace sys
