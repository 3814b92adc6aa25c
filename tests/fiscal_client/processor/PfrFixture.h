/*
 * Gives the processor tests a client, a host and simulated servers wired together. The
 * certificates are made once per suite, while the servers, host, folder and client are new for
 * each test. The client is built before the constructor body writes the server's address into the
 * host's settings, so tests call InitLpfr before they use it. Whatever the client then asks or
 * shows goes through TestHost, whose public fields serve both as the test's inputs and as its
 * record.
 */
#pragma once
// A processor client over the simulated processors: a local one on plain
// HTTP and, when a test asks, a virtual one on HTTPS that wants the test
// client certificate. The host records what the client shows, asks and sets.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fiscal_client/processor/CMsgLogFile.h"
#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/processor/PfrHost.h"
#include "fiscal_client/models/Item.h"
#include "fiscal_client/models/Payment.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/CertificateKit.h"
#include "tools/processor_sim/SimServer.h"

struct Shown {
    std::u16string line;
    bool silent;
    int code;
};

// A call time-out no healthy call reaches: under the sanitizers on a loaded
// machine a TLS set-up alone takes seconds.
#ifdef REGISTER_SANITIZED
inline constexpr std::chrono::milliseconds kHealthyCallTimeout{30000};
#else
inline constexpr std::chrono::milliseconds kHealthyCallTimeout{3000};
#endif

class TestHost : public PfrHost {
public:
    PfrConfig Config() const override { return config; }
    std::u16string Secret(PfrSecret which) const override {
        // A secret that is neither the PAC nor the certificate password falls through to the PIN.
        return which == PfrSecret::Pac ? pac : which == PfrSecret::CertPassword ? certPassword : pin;
    }
    // Stands for the scrambled field: any one-to-one form of the PIN will do.
    std::u16string StoredPinField() const override { return u"*" + pin; }
    // Changes the value that Secret and StoredPinField go on to return, and reports success. A
    // test of a failing store overrides this.
    bool StorePin(std::u16string_view value) override {
        pin = value;
        ++pinsStored;
        return true;
    }
    // The mark lives in the host, so it outlasts Restart, which replaces only the client.
    std::string RejectedPinMark() const override { return mark; }
    void SetRejectedPinMark(const std::string& value) override { mark = value; }
    void SetProcessorIndicator(int processor) override { indicator = processor; }
    // Records the reason even when nobody answers, so asked counts the prompts. Answers are taken
    // from the front of typed; an empty queue means no PIN was typed, and a queued nullopt says
    // the same for one prompt.
    std::optional<std::u16string> AskPin(std::u16string_view reason) override {
        asked.emplace_back(reason);
        if (typed.empty())
            return std::nullopt;
        auto answer = typed.front();
        typed.pop_front();
        return answer;
    }
    void ShowMessages(MsgList list) override {
        // Has to run before the loop, because the recorded line and code are taken from the
        // completed items.
        CompleteProcessorCodes(list);
        for (const auto& item : list)
            shown.push_back({MessageLine(item), item.silent != 0, item.code});
    }
    std::string CertStoreFolder() const override { return certFolder; }
    std::string ExtraTrustAnchor() const override { return trustAnchor; }
    // Empty because the fixture hands its temporary folder to the client's constructor instead.
    std::u16string DataFolder() const override { return {}; }
    std::chrono::milliseconds RequestTimeout() const override { return timeout; }
    size_t AnswerLimit() const override { return answerLimit; }

    std::vector<std::u16string> Lines() const {
        std::vector<std::u16string> lines;
        for (const auto& s : shown)
            lines.push_back(s.line);
        return lines;
    }

    PfrConfig config;
    std::u16string pac = u"PAC-1", certPassword, pin = u"1234";
    std::string mark, certFolder, trustAnchor;
    std::chrono::milliseconds timeout = kHealthyCallTimeout;
    size_t answerLimit = io::swagger::client::api::ApiConfiguration::kDefaultAnswerLimit;
    // Stays -1 until the client sets an indicator.
    int indicator = -1;
    int pinsStored = 0;
    std::vector<std::u16string> asked;
    std::deque<std::optional<std::u16string>> typed;
    std::vector<Shown> shown;

private:
    ScopedPfrHost scope_{this};  // last: uninstalled before the rest goes
};

// A sale the simulator signs.
inline std::shared_ptr<io::swagger::client::model::InvoiceRequest> Sale(const std::string& requestId) {
    using namespace io::swagger::client::model;
    // The amounts agree: 1.000 at 45.50 makes 45.50, and the cash payment below is the same.
    // Change them together.
    auto item = std::make_shared<Item>();
    item->setName("Хлеб/kom");
    item->setQuantity("1.000");
    item->setUnitPrice("45.50");
    item->setTotalAmount("45.50");
    item->setLabels({"Ђ"});
    auto request = std::make_shared<InvoiceRequest>();
    request->setInvoiceType("Normal");
    request->setTransactionType("Sale");
    request->setItems({item});
    auto cash = std::make_shared<Payment>();
    cash->setPaymentType("Cash");
    cash->setAmount("45.50");
    request->setPayment({cash});
    request->setRequestId(requestId);
    return request;
}

inline size_t Count(const std::vector<processor_sim::CapturedRequest>& requests, processor_sim::Endpoint endpoint) {
    size_t n = 0;
    for (const auto& r : requests)
        n += processor_sim::EndpointOf(r.method, r.target) == endpoint;
    return n;
}

class PfrTest : public ::testing::Test {
protected:
    // The kit is written inside the temporary folder, so the folder is created first and, in the
    // teardown, deleted last.
    static void SetUpTestSuite() {
        certs_ = new testing_support::TempDir();
        kit_ = new processor_sim::CertificateKit(processor_sim::MakeCertificateKit(certs_->path() / "kit"));
    }
    static void TearDownTestSuite() {
        delete kit_;
        delete certs_;
    }

    PfrTest() {
        lpfr.Start();
        host.config.lpfrUrl = sys::fromUtf8(lpfr.BaseUrl());
        host.trustAnchor = kit_->caCert.string();
        host.certPassword = sys::fromUtf8(kit_->p12Password);
        host.config.certFile = sys::fromUtf8(kit_->clientP12.string());
    }

    // A virtual processor with the test CA; the client reaches it with the
    // kit's PKCS#12 file.
    processor_sim::SimServer& StartVpfr() {
        // Replaces any earlier virtual server, so a reference from a previous call no longer
        // holds. The PAC set below equals TestHost's default, which lets the client in without
        // further set-up.
        vpfr = std::make_unique<processor_sim::SimServer>(processor_sim::ServerOptions{
            processor_sim::Role::Virtual, 0,
            processor_sim::TlsFiles{kit_->serverCert, kit_->serverKey, kit_->caCert}});
        vpfr->Logic().SetPac("PAC-1");
        vpfr->Start();
        host.config.vpfrUsed = true;
        host.config.vpfrUrl = sys::fromUtf8(vpfr->BaseUrl());
        return *vpfr;
    }

    // A port nothing listens on.
    static std::string ClosedUrl(const char* scheme) {
        // Starts a server only to learn a port number, then stops it. The scheme is free text, so
        // the same kind of dead address serves for http and https.
        processor_sim::SimServer probe({});
        probe.Start();
        const int port = probe.Port();
        probe.Stop();
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
    }

    static testing_support::TempDir* certs_;
    static processor_sim::CertificateKit* kit_;

    testing_support::TempDir dir;
    TestHost host;
    processor_sim::SimServer lpfr{{}};
    std::unique_ptr<processor_sim::SimServer> vpfr;
    CTaxRateTable table;
    std::unique_ptr<CPfrClient> client = std::make_unique<CPfrClient>(table, dir.folder());
    // Declared after client, so it is destroyed first and the installed source never points to a
    // deleted client.
    std::optional<ScopedProcessorStateSource> installed{std::in_place, client.get()};

    // A client made anew on the same folder, as after a restart.
    void Restart() {
        // Uninstalls the source before its client is replaced. The folder, host, servers and table
        // stay as they were, so the new client finds what the old one left in the folder.
        installed.reset();
        client = std::make_unique<CPfrClient>(table, dir.folder());
        installed.emplace(client.get());
    }
};

// Inline, so that several test sources can include this header without defining the pointers
// twice.
inline testing_support::TempDir* PfrTest::certs_ = nullptr;
inline processor_sim::CertificateKit* PfrTest::kit_ = nullptr;
