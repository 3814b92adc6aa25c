// The virtual processor: its certificate, its address and its PAC.
#include <gtest/gtest.h>

#include "tests/fiscal_client/processor/PfrFixture.h"

using processor_sim::Endpoint;

// Both processors run and the virtual one is preferred, so 1 is chosen. The access code must
// arrive there together with the client certificate, while the requests to the local one must not
// carry it.
TEST_F(PfrTest, TheVpfrSeesTheClientCertificateAndOnlyItGetsThePac) {
    StartVpfr();
    host.config.vpfrPrimary = true;
    ASSERT_TRUE(client->InitVpfr(false));
    client->InitLpfr();
    EXPECT_EQ(client->ChooseProcessor(true, false, false), 1);
    ASSERT_EQ(vpfr->Requests().size(), 1u);
    EXPECT_EQ(vpfr->Requests()[0].tlsSubject, kit_->clientSubject);
    EXPECT_EQ(vpfr->Requests()[0].header("PAC"), "PAC-1");
    // Without a request to the local processor the loop below would have nothing to check.
    ASSERT_FALSE(lpfr.Requests().empty());
    for (const auto& r : lpfr.Requests())
        EXPECT_FALSE(r.header("PAC")) << r.target;
    EXPECT_TRUE(host.shown.empty());
}

// Each case first sets up a working client, then breaks one setting and sets up again. The failed
// setup must also drop the earlier client, otherwise calls would go on with settings that no
// longer hold.
TEST_F(PfrTest, AVpfrThatCannotBeSetUpLeavesNoClient) {
    StartVpfr();
    const std::u16string good = host.config.vpfrUrl;
    struct Case { const char* what; std::function<void()> setUp; const char* line; } cases[] = {
        {"http address", [&] { host.config.vpfrUrl = u"http://127.0.0.1:1"; },
         "Greška: Adresa VPFR-a mora počinjati sa https://."},
        {"unparsable address", [&] { host.config.vpfrUrl = u"https://bad host/"; },
         "Greška: Neispravna adresa PFR-a: https://bad host/"},
        {"wrong password", [&] { host.certPassword = u"wrong"; },
         "Greška: Nije uspelo učitavanje sertifikata. Mogući razlog je pogrešna lozinka."},
        {"missing file", [&] { host.config.certFile = u"/nonexistent/client.p12"; },
         "Greška: Fajl sertifikata nije pronađen na zadatoj putanji."},
        {"store folder missing", [&] {
             // Source 1 takes the certificate from a store folder and not from certFile, so here a
             // missing folder is the cause of the failure.
             host.config.certSource = 1;
             host.certFolder = (dir.path() / "none").string();
         }, "Greška: Nije uspelo otvaranje sistemskog skladišta sertifikata."},
    };
    for (const auto& c : cases) {
        // Puts back what the previous case changed, so that only one thing is wrong at a time.
        host.config.vpfrUrl = good;
        host.config.certSource = 0;
        host.certPassword = sys::fromUtf8(kit_->p12Password);
        host.config.certFile = sys::fromUtf8(kit_->clientP12.string());
        ASSERT_TRUE(client->InitVpfr(true)) << c.what;
        c.setUp();
        host.shown.clear();
        EXPECT_FALSE(client->InitVpfr(true)) << c.what;
        EXPECT_FALSE(client->HasVpfrClient()) << c.what;
        ASSERT_EQ(host.shown.size(), 1u) << c.what;
        EXPECT_EQ(sys::toUtf8(host.shown[0].line), c.line) << c.what;
        EXPECT_TRUE(host.shown[0].silent) << c.what;
    }
    vpfr->ClearRequests();
    // With no client left from the last case, the check fails without a request.
    EXPECT_FALSE(client->CheckVpfr(true));
    EXPECT_TRUE(vpfr->Requests().empty()) << "nothing reached the processor";
}

TEST_F(PfrTest, AnUntrustedVpfrServerIsUnavailable) {
    StartVpfr();
    host.trustAnchor.clear();  // the test CA is no longer trusted
    // Setup still succeeds without the trusted CA; the server's certificate is judged only when
    // the check connects.
    ASSERT_TRUE(client->InitVpfr(true));
    EXPECT_FALSE(client->CheckVpfr(true));
    // The TLS handshake fails before any HTTP request is sent, so the simulator has nothing to
    // record.
    EXPECT_TRUE(vpfr->Requests().empty());
    ASSERT_EQ(host.shown.size(), 2u);  // the cashier's line and the technical one
    EXPECT_EQ(sys::toUtf8(host.shown[0].line),
              "Greška: VPFR nije dostupan. Proverite adresu VPFR-a i vezu sa internetom.");
    EXPECT_TRUE(host.shown[0].silent);
    EXPECT_TRUE(host.shown[1].silent);
}

TEST_F(PfrTest, TheLegacyPfxFormServesAsWell) {
    StartVpfr();
    host.config.certFile = sys::fromUtf8(kit_->clientP12Legacy.string());
    ASSERT_TRUE(client->InitVpfr(true));
    EXPECT_TRUE(client->CheckVpfr(true));
    ASSERT_EQ(vpfr->Requests().size(), 1u);
    // The older container holds a certificate with the same subject, so the processor sees the
    // same client.
    EXPECT_EQ(vpfr->Requests()[0].tlsSubject, kit_->clientSubject);
}
