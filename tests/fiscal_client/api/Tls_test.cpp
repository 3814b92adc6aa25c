// The virtual processor's road: HTTPS with a client certificate, the server's
// certificate and host checked, nothing sent when the handshake fails.
#include <gtest/gtest.h>

#include "fiscal_client/api/StatusApi.h"
#include "tests/fiscal_client/rest/RestFixture.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/CertificateKit.h"
#include "tools/processor_sim/SimServer.h"

using namespace rest_testing;
using namespace processor_sim;

namespace {

// The certificate kit is made once for the suite because the tests only read it, while each test
// gets its own server_.
class Tls : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing_support::TempDir();
        // The folder has to exist first, as the kit is made at a path below it; the teardown
        // deletes the two in reverse order.
        kit_ = new CertificateKit(MakeCertificateKit(folder_->path() / "certs"));
    }
    static void TearDownTestSuite() {
        delete kit_;
        delete folder_;
    }

    // The defaults describe the client that is accepted, so {} means a complete one. The table
    // below fills the fields by position: {true, false, true} presents a certificate but does not
    // trust the CA. Reordering the fields would silently change the cases.
    struct Client {
        bool presentCertificate = true;
        bool trustCa = true;
        bool validate = true;
    };

    // The failure of a status call through a server with that certificate.
    std::string Call(const std::filesystem::path& serverCert, const std::filesystem::path& serverKey, Client c) {
        server_ = std::make_unique<SimServer>(
            ServerOptions{Role::Virtual, 0, TlsFiles{serverCert, serverKey, kit_->caCert}});
        server_->Logic().SetPac("PAC-1");
        server_->Start();
        auto client = ClientFor(server_->BaseUrl(), {{"PAC", "PAC-1"}});
        auto& http = client->getConfiguration()->getHttpConfig();
        http.set_validate_certificates(c.validate);
        // The callback stays in the HTTP settings and runs later, when the connection sets up its
        // TLS context, so it captures copies of the kit's paths and of c instead of references to
        // this frame.
        const CertificateKit kit = *kit_;
        http.set_ssl_context_callback([kit, c](boost::asio::ssl::context& ctx) {
            // The kit's CA is not among the system's, so without this line the server's chain
            // cannot be verified.
            if (c.trustCa)
                ctx.load_verify_file(kit.caCert.string());
            if (c.presentCertificate) {
                // The client needs both halves: the certificate names it and the key proves that
                // it owns the name. These overloads throw when a file cannot be loaded.
                ctx.use_certificate_file(kit.clientCert.string(), boost::asio::ssl::context::pem);
                ctx.use_private_key_file(kit.clientKey.string(), boost::asio::ssl::context::pem);
            }
        });
        client->getConfiguration()->setRequireHttps(true);
        return FailureOf<std::shared_ptr<model::GetStatusResponse>>(
            [&] { return api::StatusApi(client).statusGetStatus(); });
    }

    static testing_support::TempDir* folder_;
    static CertificateKit* kit_;
    // Kept after Call returns, so that the test can look at the captured requests or change the
    // PAC of the running server.
    std::unique_ptr<SimServer> server_;
};

testing_support::TempDir* Tls::folder_ = nullptr;
CertificateKit* Tls::kit_ = nullptr;

}  // namespace

TEST_F(Tls, SucceedsWithTheClientCertificateATrustedCaAndTheRightHost) {
    EXPECT_EQ(Call(kit_->serverCert, kit_->serverKey, {}), "");
    const auto requests = server_->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].tlsSubject, kit_->clientSubject);
    // Pins the spelling of the name, so the comparison above cannot pass on two empty strings.
    EXPECT_EQ(kit_->clientSubject, "CN=Trob test client,O=Trob test");
}

TEST_F(Tls, EveryMissingPieceFailsTheHandshakeAndSendsNoPac) {
    struct Case {
        const char* what;
        bool untrustedServer, wrongHost;
        Client client;
    } cases[] = {
        {"no client certificate", false, false, {false, true, true}},
        {"the CA is not trusted", false, false, {true, false, true}},
        {"a server certificate from another CA", true, false, {}},
        {"a server certificate for another host", false, true, {}},
        {"validation turned off in the settings stays on", true, false, {true, true, false}},
    };
    for (const auto& c : cases) {
        // The untrusted flag is looked at before the host flag, here and for the key below. Both
        // lines must choose in the same order, or the server would get a key that does not belong
        // to its certificate.
        const auto cert = c.untrustedServer ? kit_->untrustedServerCert : c.wrongHost ? kit_->wrongHostCert : kit_->serverCert;
        const auto key = c.untrustedServer ? kit_->untrustedServerKey : c.wrongHost ? kit_->wrongHostKey : kit_->serverKey;
        const std::string failure = Call(cert, key, c.client);
        // In the last row validation is switched off and the server is untrusted, and a failure is
        // still expected: the setting must not open the connection.
        EXPECT_EQ(failure.substr(0, 15), "http_exception ") << c.what << ": " << failure;
        EXPECT_TRUE(server_->Requests().empty()) << c.what;
        server_->Stop();
    }
}

TEST_F(Tls, AWrongPacIsRefusedWith401) {
    EXPECT_EQ(Call(kit_->serverCert, kit_->serverKey, {}), "");  // the fixture's own PAC passes
    // The PAC changes on the server that just answered, so the TLS side is known to work and only
    // the PAC differs.
    server_->Logic().SetPac("another");
    // Call would start a new server that accepts PAC-1 again, so this client is built by hand
    // against the running one, with the same CA, certificate and key.
    auto client = ClientFor(server_->BaseUrl(), {{"PAC", "PAC-1"}});
    const CertificateKit kit = *kit_;
    client->getConfiguration()->getHttpConfig().set_ssl_context_callback([kit](boost::asio::ssl::context& ctx) {
        ctx.load_verify_file(kit.caCert.string());
        ctx.use_certificate_file(kit.clientCert.string(), boost::asio::ssl::context::pem);
        ctx.use_private_key_file(kit.clientKey.string(), boost::asio::ssl::context::pem);
    });
    // An ApiException in place of an http_exception shows that the handshake went through and the
    // refusal came back as an HTTP answer.
    EXPECT_EQ(FailureOf<std::shared_ptr<model::ModelBase>>([&] { return api::StatusApi(client).statusAttention(); }),
              "ApiException 401 error calling statusAttention: Unauthorized");
}
