/*
 * Checks the search of a certificate folder by issuer text and serial number, and the conversions
 * used on both. The first tests pin how typed serials become bytes, how a certificate's serial
 * becomes content bytes, and how issuer text is built and matched regardless of case. The folder
 * tests then put PEM or PKCS#12 files into a fresh folder open to its owner alone, run the search
 * and compare the subject found or the error text. The last test derives the default folder from
 * environment variables, which it sets for the purpose.
 */
#include "platform/sys/cert_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "tests/platform/sys/CertFixtures.h"

using namespace cert_fixtures;
namespace fs = std::filesystem;

namespace {

// Writes two lowercase digits per byte, high half first, with the separator before each byte but
// the first: 01 A2 with ":" gives "01:a2". The bytes are unsigned, so b >> 4 stays within 0 to 15
// as an index.
std::string Hex(const std::vector<unsigned char>& bytes, const char* between = "") {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        if (!text.empty())
            text += between;
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

}  // namespace

TEST(CertSerial, TextBecomesBytesInTextOrder) {
    // Colons and spaces, outer ones included, vanish before the digits are paired. In "1A2B3" the
    // pairs are counted from the right, so the lone 1 becomes the first byte. For "G1" the sum is
    // 1137, hex 471, and the low byte 71 remains: a letter beyond F is computed with, not refused.
    struct Case { const char* text; std::vector<unsigned char> bytes; } cases[] = {
        {"1A2B3",        {0x01, 0xA2, 0xB3}},  // an odd count gets a leading 0
        {"01:a2:b3",     {0x01, 0xA2, 0xB3}},  // as Linux tools print it
        {" 01 A2 B3 ",   {0x01, 0xA2, 0xB3}},
        {"00ff",         {0x00, 0xFF}},        // a leading 00 is a byte
        {"G1",           {0x71}},              // 'G' counts as its code: 71 * 16 + 1, low 8 bits
        {"",             {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::SerialBytes(c.text), c.bytes) << c.text;
}

TEST(CertSerial, ContentKeepsTheLeadingZeroDerNeeds) {
    // A DER INTEGER is signed, so 80 01 without the extra 00 would read as a negative number. The
    // content can thus be longer or shorter than the bytes handed to the fixture.
    struct Case { std::vector<unsigned char> serial; const char* content; } cases[] = {
        {{0x01, 0xA2, 0xB3}, "01a2b3"},
        {{0x80, 0x01},       "008001"},  // high bit set: DER puts 00 before it
        {{0x00, 0x00, 0x05}, "05"},      // a number has no leading zeros of its own
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(sys::SerialContent(SelfSigned("x", c.serial).cert.get())), c.content) << c.content;
}

TEST(CertIssuer, ValuesOnlyMostSpecificFirstAndCaseFoldedSearch) {
    // A self-signed certificate is its own issuer, so the name and organisation given here are
    // what IssuerText must return, joined by a comma and a space and without labels such as CN=.
    const Identity id = SelfSigned("Пореска управа ЂЖ Test CA", {1}, "Šid Čačak Žabalj");
    EXPECT_EQ(sys::IssuerText(id.cert.get()), "Пореска управа ЂЖ Test CA, Šid Čačak Žabalj");
    // Folding has to work on whole letters, not bytes, since the Cyrillic and accented ones take
    // more than one byte in UTF-8. The space after "ж" is part of what is sought and is not
    // trimmed, so that row finds nothing.
    struct Case { const char* text; const char* part; bool found; } cases[] = {
        {"Пореска управа ЂЖ Test CA, Šid", "пОРЕСКА УПРАВА ђж test ca", true},
        {"Šid Čačak Žabalj Łódź Ő Ű",      "šID čAČAK žABALJ łÓDŹ ő ű",  true},
        {"Љубовија Њ Ћ Џ Ј",              "љубовија њ ћ џ ј",            true},
        {"Test CA",                        "",                           true},
        {"Test CA",                        "test cb",                    false},
        {"Ж",                              "ж ",                         false},
        {"ß",                              "SS",                         false},  // one letter, not two
    };
    for (const auto& c : cases)
        EXPECT_EQ(sys::ContainsIgnoringCase(c.text, c.part), c.found) << c.text << " / " << c.part;
}

namespace {

class CertStore : public KitSuite {
protected:
    // Also called by hand between the rows of the large table below, so it expects that no folder
    // of this name exists yet.
    void SetUp() override {
        store = dir.path() / "certs";
        fs::create_directory(store);
        // Set explicitly because the mode from create_directory depends on the umask, and the
        // search refuses a folder with mode 0755 or even 0701.
        fs::permissions(store, fs::perms::owner_all, fs::perm_options::replace);
    }

    // The simulator's client with its key and CA in one PEM file.
    std::string KitClientPem() const {
        std::string text;
        // The order is client certificate, its key, then the CA. For the key file a null
        // certificate is passed, which makes Pem read the file as a key.
        for (const auto& file : {kit_->clientCert, kit_->clientKey, kit_->caCert})
            text += Pem(file == kit_->clientKey ? nullptr : ReadCert(file).get(), file);
        return text;
    }
    // The pointer is only borrowed: its owner is a temporary in the caller's expression and lives
    // until that expression ends.
    static std::string Pem(X509* cert, const fs::path& file) {
        return cert ? cert_fixtures::Pem(cert) : cert_fixtures::Pem(ReadKey(file).get());
    }

    testing_support::TempDir dir;
    fs::path store;
};

}  // namespace

TEST_F(CertStore, FindsTheKeyedCertificateByIssuerAndSerial) {
    const Identity tax = SelfSigned("Пореска Управа CA", {0x01, 0xA2, 0xB3});
    // Ends in the same three bytes as tax, with one more in front. 7F has its high bit clear, so
    // DER adds no zero byte and the lengths differ by exactly one.
    const Identity longer = SelfSigned("Пореска Управа CA", {0x7F, 0x01, 0xA2, 0xB3});
    const Identity other = SelfSigned("Other", {0x01, 0xA2, 0xB3});
    const Cert kitClient = ReadCert(kit_->clientCert);
    const std::string kitSerial = Hex(sys::SerialContent(kitClient.get()), ":");
    const std::string taxPem = cert_fixtures::Pem(tax.cert.get()) + cert_fixtures::Pem(tax.key.get());

    using Setup = std::function<void()>;
    struct Case {
        const char* what;
        // Run after the folder has been made anew. The lambdas capture the identities above by
        // reference, and those outlive the table.
        Setup setup;
        std::string issuer, serial;
        std::string wantSubject;  // "" with an error
        const char* error;
    } cases[] = {
        {"PEM with key and chain", [&] { WriteFile(store / "client.pem", KitClientPem()); },
         "TROB test ca", kitSerial, kit_->clientSubject, nullptr},
        {"PKCS#12 with an empty password",
         [&] { WriteFile(store / "client.p12", Pkcs12("", ReadKey(kit_->clientKey).get(), kitClient.get(), {})); },
         "trob test CA, trob", kitSerial, kit_->clientSubject, nullptr},
        {"a Cyrillic issuer in another case, serial as typed", [&] { WriteFile(store / "tax.pem", taxPem); },
         "пореска управа", "1A2B3", "CN=Пореска Управа CA,O=Test", nullptr},
        {"the serial as Linux prints it", [&] { WriteFile(store / "tax.pem", taxPem); },
         "ПОРЕСКА", "01:a2:b3", "CN=Пореска Управа CA,O=Test", nullptr},
        {"one serial byte more is skipped, the next match taken",
         [&] {
             // "a.pem" sorts before "b.pem", so the search meets the longer serial first and has
             // to carry on to reach the right one.
             WriteFile(store / "a.pem", cert_fixtures::Pem(longer.cert.get()) + cert_fixtures::Pem(longer.key.get()));
             WriteFile(store / "b.pem", taxPem);
         },
         "Управа", "1A2B3", "CN=Пореска Управа CA,O=Test", nullptr},
        {"one serial byte more alone",
         [&] {
             WriteFile(store / "a.pem", cert_fixtures::Pem(longer.cert.get()) + cert_fixtures::Pem(longer.key.get()));
         },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"another issuer with that serial",
         [&] { WriteFile(store / "o.pem", cert_fixtures::Pem(other.cert.get()) + cert_fixtures::Pem(other.key.get())); },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"a certificate without its key", [&] { WriteFile(store / "tax.pem", cert_fixtures::Pem(tax.cert.get())); },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"a certificate with another's key",
         [&] { WriteFile(store / "tax.pem", cert_fixtures::Pem(tax.cert.get()) + cert_fixtures::Pem(other.key.get())); },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"an encrypted key",
         [&] {
             // The search takes a folder, an issuer and a serial but no passphrase, so a key
             // locked with one ends as no match, not as an error of its own.
             WriteFile(store / "tax.pem",
                       cert_fixtures::Pem(tax.cert.get()) + cert_fixtures::Pem(tax.key.get(), "secret"));
         },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"PKCS#12 with a password",
         [&] { WriteFile(store / "tax.p12", Pkcs12("secret", tax.key.get(), tax.cert.get(), {})); },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"a key file mode 0644", [&] { WriteFile(store / "tax.pem", taxPem, 0644); },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"a key file mode 0640 beside a private one",
         [&] {
             WriteFile(store / "a.pem", taxPem, 0640);
             WriteFile(store / "b.pem", KitClientPem());
         },
         "", "", "", sys::kNoMatchingCertificateText},
        {"a link to a private file outside",
         [&] {
             // The target is private and holds a matching pair, so the link alone is the reason it
             // is not found.
             WriteFile(dir.path() / "outside.pem", taxPem);
             fs::create_symlink(dir.path() / "outside.pem", store / "tax.pem");
         },
         "Управа", "1A2B3", "", sys::kNoMatchingCertificateText},
        {"a folder mode 0755",
         [&] {
             WriteFile(store / "tax.pem", taxPem);
             // The file inside would match; the folder's mode alone decides, and it is reported as
             // a store that cannot be opened, not as a missing certificate.
             fs::permissions(store, fs::perms(0755), fs::perm_options::replace);
         },
         "Управа", "1A2B3", "", sys::kStoreUnopenableText},
        {"a folder mode 0701",
         [&] {
             WriteFile(store / "tax.pem", taxPem);
             // 0701 does not let others list the folder, but they could still reach a file whose
             // name they know.
             fs::permissions(store, fs::perms(0701), fs::perm_options::replace);
         },
         "Управа", "1A2B3", "", sys::kStoreUnopenableText},
        {"a missing folder", [&] { fs::remove(store); }, "Управа", "1A2B3", "", sys::kStoreUnopenableText},
        {"a file for a folder",
         [&] {
             fs::remove(store);
             WriteFile(store, taxPem);
         },
         "Управа", "1A2B3", "", sys::kStoreUnopenableText},
    };
    for (const auto& c : cases) {
        // Handles a folder with files as well as the plain file that one row leaves at this path.
        // Together with SetUp it also undoes a loosened mode, so no row depends on the one before.
        fs::remove_all(store);
        fs::remove_all(dir.path() / "outside.pem");
        SetUp();
        c.setup();
        ExpectOutcome(sys::FindInCertStore(store.string(), c.issuer, c.serial), c.error, c.wantSubject, c.what);
    }
}

TEST_F(CertStore, FilesAreSearchedInNameOrder) {
    // Issuer name and serial are equal, so both files match and only the organisation tells which
    // was taken. "2.pem" is written first, so a search in order of creation would return First and
    // fail the test.
    const Identity first = SelfSigned("Same CA", {0x42}, "First");
    const Identity second = SelfSigned("Same CA", {0x42}, "Second");
    WriteFile(store / "2.pem", cert_fixtures::Pem(first.cert.get()) + cert_fixtures::Pem(first.key.get()));
    WriteFile(store / "10.pem", cert_fixtures::Pem(second.cert.get()) + cert_fixtures::Pem(second.key.get()));
    const auto got = sys::FindInCertStore(store.string(), "same ca", "42");
    ASSERT_NE(got.credential, nullptr) << got.error;
    EXPECT_EQ(SubjectLine(got.credential->leaf()), "CN=Same CA,O=Second");  // "10.pem" < "2.pem"
}

TEST(CertStoreFolder, FollowsXdgDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied because a later setenv may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/data/x", 1);
    EXPECT_EQ(sys::DefaultCertStoreFolder(), "/data/x/Lumvar/Trob/certs");
    setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the XDG rules say
    // Keeps HOME where it is set and gives it a value otherwise, so that the next line does not
    // build a string from a null pointer.
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/u", 1);
    EXPECT_EQ(sys::DefaultCertStoreFolder(), std::string(std::getenv("HOME")) + "/.local/share/Lumvar/Trob/certs");
    // Unset and empty are different states, so a variable that was absent is removed again.
    if (saved)
        setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
