#pragma once
// Test certificates made with the OpenSSL library: EC P-256 keys, a CA, a
// server certificate for 127.0.0.1 and localhost, a client certificate, an
// untrusted CA with a server certificate of its own, a server certificate for
// another host, and the client's PKCS#12 in AES and legacy 3DES/RC2 forms.
// Private keys live only in the given folder (0700), files 0600.
#include <filesystem>
#include <string>

namespace processor_sim {

struct CertificateKit {
    std::filesystem::path folder;
    std::filesystem::path caCert;
    std::filesystem::path serverCert, serverKey;
    std::filesystem::path clientCert, clientKey;
    std::filesystem::path untrustedCaCert, untrustedServerCert, untrustedServerKey;
    std::filesystem::path wrongHostCert, wrongHostKey;
    std::filesystem::path clientP12, clientP12Legacy;
    std::string p12Password;   // random, kept in "client.pass" beside the files
    std::string clientSubject; // as the simulator records a presented certificate
};

// Makes every file anew.
CertificateKit MakeCertificateKit(const std::filesystem::path& folder);
// Reuses a complete set made earlier in the folder, else makes one.
CertificateKit LoadOrMakeCertificateKit(const std::filesystem::path& folder);

// Loads OpenSSL's legacy provider (RC2 of old PKCS#12 exports) beside the
// default one, once per process; they are unloaded at exit.
void LoadLegacyProvider();

// One line in RFC 2253 form, e.g. "CN=Trob test client,O=Trob test".
std::string SubjectText(const std::filesystem::path& pemCertificate);

}  // namespace processor_sim
