// The client certificate from the store or a PKCS#12 file on the virtual
// processor's road: the server sees it, and the server is still checked.
#include <gtest/gtest.h>  // before cpprestsdk, whose U() macro it would meet

#include "fiscal_client/rest/ClientCertificate.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "fiscal_client/api/StatusApi.h"
#include "platform/sys/cert_store.h"
#include "platform/sys/pkcs12.h"
#include "tests/fiscal_client/rest/RestFixture.h"
#include "tests/platform/sys/CertFixtures.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/SimServer.h"

using namespace rest_testing;
using namespace processor_sim;
namespace fs = std::filesystem;

namespace {

class ClientCertificate : public cert_fixtures::KitSuite {
protected:
    // The store holds the kit's client as one PEM file: certificate, key, CA.
    void SetUp() override {
        store = dir.path() / "store";
        fs::create_directory(store);
        // The folder is narrowed to its owner before the private key is written into it; `replace`
        // drops any group and other bits that the umask left on the new folder.
        fs::permissions(store, fs::perms::owner_all, fs::perm_options::replace);
        std::string pem;
        for (const auto& part : {kit_->clientCert, kit_->clientKey, kit_->caCert})
            pem += (std::ostringstream() << std::ifstream(part, std::ios::binary).rdbuf()).str();
        cert_fixtures::WriteFile(store / "client.pem", pem);
    }

    // Can be called once per case, since each call replaces server_. The kit's CA goes along
    // whichever certificate the server presents, so a failing case differs in the server's own
    // certificate and not in the CA handed to the server. The PAC is set before Start, so the
    // first request already meets it.
    void Serve(const fs::path& cert, const fs::path& key) {
        server_ = std::make_unique<SimServer>(ServerOptions{Role::Virtual, 0, TlsFiles{cert, key, kit_->caCert}});
        server_->Logic().SetPac("PAC-1");
        server_->Start();
    }

    // The failure of a status call with that credential and anchor, "" on success.
    std::string Call(sys::CredentialPtr credential, const std::string& anchor) {
        auto client = ClientFor(server_->BaseUrl(), {{"PAC", "PAC-1"}});
        client->getConfiguration()->setRequireHttps(true);
        // The credential came in by value and is moved on into the HTTP settings, so this function
        // keeps no reference of its own. A caller that passes a named pointer, as the failure test
        // does, still holds its copy for the next case.
        io::swagger::client::api::AttachClientCredential(client->getConfiguration()->getHttpConfig(),
                                                          std::move(credential), anchor);
        return FailureOf<std::shared_ptr<model::GetStatusResponse>>(
            [&] { return api::StatusApi(client).statusGetStatus(); });
    }

    // The word "store" selects the PEM folder, searched with the CA's name and the client's
    // serial; any other text is taken as the path of a PKCS#12 file. A lookup error is recorded
    // without stopping the test, and the credential is returned as it came.
    sys::CredentialPtr Credential(const std::string& source) {
        sys::CredentialResult got = source == "store"
                                        ? sys::FindInCertStore(store.string(), "trob test ca", SerialText())
                                        : sys::ImportPfxFile(source, kit_->p12Password);
        EXPECT_EQ(got.error, "") << source;
        return got.credential;
    }

    // The client's serial as Linux tools print it, "0a:1b:...".
    static std::string SerialText() {
        std::string text;
        // Each byte becomes two hex digits, with a colon before all but the first: the bytes 0x0a
        // and 0x1b give "0a", then ":1b", together "0a:1b".
        for (unsigned char b : sys::SerialContent(cert_fixtures::ReadCert(kit_->clientCert).get())) {
            // Four chars are exactly enough for a colon, two digits and the closing zero.
            char pair[4];
            std::snprintf(pair, sizeof pair, text.empty() ? "%02x" : ":%02x", b);
            text += pair;
        }
        return text;
    }

    // Members are destroyed from last to first, so server_ goes away while the folder still
    // exists.
    testing_support::TempDir dir;
    fs::path store;
    std::unique_ptr<SimServer> server_;
};

}  // namespace

TEST_F(ClientCertificate, TheServerSeesTheClientFromEachSource) {
    for (const std::string& source : {std::string("store"), kit_->clientP12.string(), kit_->clientP12Legacy.string()}) {
        Serve(kit_->serverCert, kit_->serverKey);
        // Only the settings hold the credential once the call is under way.
        EXPECT_EQ(Call(Credential(source), kit_->caCert.string()), "") << source;
        const auto requests = server_->Requests();
        // ASSERT leaves the test here when nothing was captured, so requests[0] below is not read
        // from an empty list.
        ASSERT_EQ(requests.size(), 1u) << source;
        // A successful call alone would not prove that the certificate was presented; the subject
        // seen by the server does.
        EXPECT_EQ(requests[0].tlsSubject, kit_->clientSubject) << source;
        EXPECT_EQ(requests[0].header("PAC").value_or(""), "PAC-1") << source;
        server_->Stop();
    }
}

TEST_F(ClientCertificate, TheServerIsStillCheckedAndNothingIsSentWhenItFails) {
    // Each row breaks one condition and keeps the others good: the first two change the server's
    // certificate, the third drops the anchor, the fourth the credential.
    struct Case {
        const char* what;
        fs::path serverCert, serverKey;
        bool withCredential, withAnchor;
    } cases[] = {
        {"a server of an untrusted CA", kit_->untrustedServerCert, kit_->untrustedServerKey, true, true},
        {"a server certificate for another host", kit_->wrongHostCert, kit_->wrongHostKey, true, true},
        {"no extra anchor: the system's CAs alone", kit_->serverCert, kit_->serverKey, true, false},
        {"no credential", kit_->serverCert, kit_->serverKey, false, true},
    };
    const sys::CredentialPtr credential = Credential(kit_->clientP12.string());
    for (const auto& c : cases) {
        Serve(c.serverCert, c.serverKey);
        const std::string failure =
            Call(c.withCredential ? credential : nullptr, c.withAnchor ? kit_->caCert.string() : "");
        // The prefix with its space is 15 characters long, so the library's message after it is
        // free to vary. If the call succeeds, failure is "", substr gives "" and the comparison
        // fails as it should.
        EXPECT_EQ(failure.substr(0, 15), "http_exception ") << c.what << ": " << failure;
        EXPECT_TRUE(server_->Requests().empty()) << c.what;
        server_->Stop();
    }
}
