#pragma once
// PKCS#12 files (.pfx, .p12) read with OpenSSL. Windows exports still use
// RC2 and 3DES, so OpenSSL's "legacy" provider is loaded beside the default
// one. The certificate that matches the key is the leaf, wherever it stands
// in the file; every other certificate is its chain.
//
// Neither the password nor the file's bytes are kept: the bytes read are
// wiped before they are freed, and the caller wipes its own password.
#include <cstddef>
#include <string>

#include "platform/sys/client_credential.h"

namespace sys {

extern const char* const kPfxMissingText;    // the file is not there
extern const char* const kPfxUnreadableText; // no credential from it, mostly a wrong password

// Loads the "default" and "legacy" providers once per process; they stay
// until exit. False when either could not be loaded.
bool LoadPkcs12Providers();

// The file at path (UTF-8) opened with password (UTF-8).
CredentialResult ImportPfxFile(const std::string& path, const std::string& password);

// A credential from PKCS#12 bytes; null when they are not PKCS#12, the
// password is wrong or there is no certificate that matches the key. Leaves
// no error on OpenSSL's queue.
CredentialPtr ParsePkcs12(const unsigned char* bytes, size_t size, const char* password);

}  // namespace sys
