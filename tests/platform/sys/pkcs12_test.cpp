/*
 * Imports PKCS#12 files through sys::ImportPfxFile and checks that the result is either a usable
 * credential or one exact error text. The fixture kit supplies certificates, keys and ready files,
 * and the tests write further variants into a temporary folder. A good import must give the client
 * certificate as leaf, its key, and the CA as the chain. The last test covers the OpenSSL
 * providers that the import code loads.
 */
#include "platform/sys/pkcs12.h"

#include <gtest/gtest.h>
#include <openssl/provider.h>

#include "tests/platform/sys/CertFixtures.h"

using namespace cert_fixtures;

namespace {

class Pkcs12Import : public KitSuite {
protected:
    testing_support::TempDir folder;
};

}  // namespace

TEST_F(Pkcs12Import, GivesTheKeysCertificateAsLeafOrTheExactText) {
    const auto dir = folder.path();
    const Cert client = ReadCert(kit_->clientCert);
    const Cert ca = ReadCert(kit_->caCert);
    const Key key = ReadKey(kit_->clientKey);
    const std::string pass = kit_->p12Password;
    // The CA's bag comes first here, so an import that took the first certificate as the leaf
    // would fail this case; the leaf has to be the one that belongs to the key.
    WriteFile(dir / "ca-first.p12", Pkcs12ChainFirst(pass.c_str(), key.get(), client.get(), {ca.get()}));
    WriteFile(dir / "no-password.p12", Pkcs12("", key.get(), client.get(), {ca.get()}));
    WriteFile(dir / "empty.p12", "");
    WriteFile(dir / "text.p12", "not a certificate at all\n");

    const std::string caSubject = SubjectLine(ca.get());
    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string password;
        const char* error;  // nullptr: the client certificate with the CA as its chain
    } cases[] = {
        {"AES", kit_->clientP12, pass, nullptr},
        {"legacy 3DES and RC2", kit_->clientP12Legacy, pass, nullptr},
        {"the CA's bag before the client's", dir / "ca-first.p12", pass, nullptr},
        {"an empty password", dir / "no-password.p12", "", nullptr},
        {"a wrong password", kit_->clientP12, pass + "x", sys::kPfxUnreadableText},
        {"no password for a protected file", kit_->clientP12Legacy, "", sys::kPfxUnreadableText},
        {"a PEM certificate", kit_->clientCert, pass, sys::kPfxUnreadableText},
        {"an empty file", dir / "empty.p12", pass, sys::kPfxUnreadableText},
        {"text", dir / "text.p12", pass, sys::kPfxUnreadableText},
        {"a folder", dir, pass, sys::kPfxUnreadableText},
        {"no such file", dir / "missing.p12", pass, sys::kPfxMissingText},
    };
    for (const auto& c : cases) {
        const sys::CredentialResult got = sys::ImportPfxFile(c.file.string(), c.password);
        ExpectOutcome(got, c.error, kit_->clientSubject, c.what);
        // Error cases end here, and a case that should have worked but gave no credential has no
        // chain to look at.
        if (c.error || !got.credential)
            continue;
        // Must stop the test on a mismatch, since the next line indexes the chain.
        ASSERT_EQ(got.credential->chain().size(), 1u) << c.what;
        EXPECT_EQ(SubjectLine(got.credential->chain()[0]), caSubject) << c.what;
    }
}

TEST_F(Pkcs12Import, TheCredentialOutlivesTheFileAndTheImportsThatFollow) {
    auto first = sys::ImportPfxFile(kit_->clientP12.string(), kit_->p12Password).credential;
    ASSERT_NE(first, nullptr);
    const std::string subject = SubjectLine(first->leaf());
    const auto copy = folder.path() / "copy.p12";
    std::filesystem::copy_file(kit_->clientP12, copy);
    auto second = sys::ImportPfxFile(copy.string(), kit_->p12Password).credential;
    std::filesystem::remove(copy);
    // Dropping the second credential, after its file is gone, must not touch anything the first
    // one still uses.
    second.reset();
    EXPECT_EQ(SubjectLine(first->leaf()), subject);
    EXPECT_EQ(X509_check_private_key(first->leaf(), first->key()), 1);
}

// The second call must succeed as the first did, with both providers still available afterwards.
TEST(Pkcs12Providers, BothLoadOnceAndStay) {
    EXPECT_TRUE(sys::LoadPkcs12Providers());
    EXPECT_TRUE(sys::LoadPkcs12Providers());
    EXPECT_TRUE(OSSL_PROVIDER_available(nullptr, "legacy"));
    EXPECT_TRUE(OSSL_PROVIDER_available(nullptr, "default"));
}
