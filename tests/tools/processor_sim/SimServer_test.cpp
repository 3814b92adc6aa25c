// The HTTP side of the simulator: held answers, delays, capture, certificates.
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>
#include <sys/stat.h>

#include <boost/asio.hpp>
#include <cpprest/http_client.h>

#include "tests/support/CpprestLeakSuppressions.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/CertificateKit.h"
#include "tools/processor_sim/SimServer.h"

using namespace processor_sim;
using namespace web::http;

namespace {

// Returns the task unfinished, so a test can keep several requests open at once. The timeout
// bounds the wait for a server that never answers.
pplx::task<http_response> Get(const SimServer& server, const std::string& path) {
    client::http_client_config config;
    config.set_timeout(std::chrono::seconds(10));
    return client::http_client(server.BaseUrl(), config).request(methods::GET, path);
}

}  // namespace

TEST(SimServer, StopAnswersEveryHeldRequest) {
    SimServer server({Role::Local, 0, std::nullopt});
    server.Start();
    ScriptedAnswer hang;
    // A hanging answer is held until Stop, which then sends the answer set here. The unusual
    // status 503 proves that the scripted answer went out.
    hang.delivery = ScriptedAnswer::Delivery::Hang;
    hang.answer.status = 503;
    server.Script(Endpoint::Status, hang);
    ScriptedAnswer late;
    // An hour is far beyond the client's 10 s timeout, so the 200 below can only arrive because
    // Stop cuts the delay short.
    late.delay = std::chrono::hours(1);
    server.Script(Endpoint::Attention, late);
    auto hanging = Get(server, "/api/v3/status");
    auto delayed = Get(server, "/api/v3/attention");
    // Both requests must have reached the server before Stop. Otherwise the test could stop it
    // before there is anything to hold.
    ASSERT_TRUE(server.WaitForRequests(2, std::chrono::seconds(10)));
    server.Stop();
    EXPECT_EQ(hanging.get().status_code(), 503);
    EXPECT_EQ(delayed.get().status_code(), 200);
}

TEST(SimServer, AClientThatBreaksOffItsRequestLeavesTheServerAnswering) {
    SimServer server({Role::Local, 0, std::nullopt});
    server.Start();
    // The header announces 100 body bytes but only 3 follow, so the server is still waiting for 97
    // when the connection breaks.
    const std::string cutShort =
        "POST /api/v3/pin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        "Content-Length: 100\r\n\r\n\"12";
    for (int i = 0; i < 3; ++i) {
        boost::asio::io_context io;
        boost::asio::ip::tcp::socket socket(io);
        socket.connect({boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(server.Port())});
        boost::asio::write(socket, boost::asio::buffer(cutShort));
        // Linger with a time of 0 makes close send a reset instead of the normal end of stream, so
        // the server sees an error in the middle of the body.
        socket.set_option(boost::asio::socket_base::linger(true, 0));  // close with a reset
        socket.close();
    }
    // The broken-off requests count as received. Waiting for all three ensures that the status
    // request below comes after the server has met them.
    ASSERT_TRUE(server.WaitForRequests(3, std::chrono::seconds(10)));
    EXPECT_EQ(Get(server, "/api/v3/status").get().status_code(), 200);
}

TEST(SimServer, ScriptsAreOneShotAndInOrder) {
    SimServer server({Role::Local, 0, std::nullopt});
    server.Start();
    // Two different statuses are queued on one endpoint, so the answers show the order as well as
    // the single use.
    for (int status : {500, 404}) {
        ScriptedAnswer scripted;
        scripted.answer.status = status;
        scripted.answer.reason = "Scripted " + std::to_string(status);
        server.Script(Endpoint::Status, scripted);
    }
    // Each get() waits for its answer before the next request starts, which fixes which request
    // takes which script.
    auto first = Get(server, "/api/v3/status").get();
    EXPECT_EQ(first.status_code(), 500);
    EXPECT_EQ(first.reason_phrase(), "Scripted 500");
    EXPECT_EQ(Get(server, "/api/v3/status").get().status_code(), 404);
    // With the queue empty, the endpoint gives its own answer again.
    EXPECT_EQ(Get(server, "/api/v3/status").get().status_code(), 200);
    // Requests answered from a script are recorded like the others.
    EXPECT_EQ(server.Requests().size(), 3u);
}

TEST(SimServer, TheLogRedactsPacAndPin) {
    SimServer server({Role::Local, 0, std::nullopt});
    std::vector<std::string> lines;
    std::mutex mutex;
    // The logger captures lines and mutex by reference, and both are destroyed before server. The
    // server therefore has to be stopped before the test ends.
    server.SetLogger([&](const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    });
    server.Start();
    http_request request(methods::POST);
    request.set_request_uri("/api/v3/pin");
    request.headers().add("PAC", "SECRET-PAC");
    // Set before the body, because cpprest labels a body of bytes as application/octet-stream when
    // no type is present.
    request.headers().set_content_type("application/json");
    request.set_body(std::vector<unsigned char>{'"', '4', '3', '2', '1', '"'});
    client::http_client(server.BaseUrl()).request(request).get();
    // After Stop no more log lines arrive, so lines is read below without the mutex.
    server.Stop();
    ASSERT_EQ(lines.size(), 1u);
    // One request gives one line, in which both the PAC from the header and the PIN from the body
    // are replaced by stars.
    EXPECT_EQ(lines[0], "POST /api/v3/pin PAC=*** PIN=*** -> 200");
}

TEST(CertificateKit, WritesPrivateFilesAndBothPkcs12Forms) {
    testing_support::TempDir folder;
    const auto kit = MakeCertificateKit(folder.path() / "certs");
    struct stat info {};
    ASSERT_EQ(stat(kit.folder.c_str(), &info), 0);
    // The mask drops the file type bits of st_mode. What is left must give access to the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    for (const auto& file : {kit.serverKey, kit.clientKey, kit.clientP12, kit.clientP12Legacy}) {
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    // Has to come before the parsing: OpenSSL 3 keeps older ciphers in a provider that is not
    // loaded by default, and the legacy form needs it.
    LoadLegacyProvider();
    for (const auto& file : {kit.clientP12, kit.clientP12Legacy}) {
        BIO* in = BIO_new_file(file.c_str(), "rb");
        PKCS12* p12 = d2i_PKCS12_bio(in, nullptr);
        BIO_free(in);
        ASSERT_NE(p12, nullptr) << file;
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        // On success PKCS12_parse hands over a key and a certificate which the caller must free.
        EXPECT_EQ(PKCS12_parse(p12, kit.p12Password.c_str(), &key, &cert, nullptr), 1) << file;
        EVP_PKEY_free(key);
        X509_free(cert);
        // Cleared after the free, so that the second parse does not start with pointers to
        // released objects.
        key = nullptr;
        cert = nullptr;
        // The failing parse shows that the password is really checked, for both forms of the file.
        EXPECT_EQ(PKCS12_parse(p12, "wrong", &key, &cert, nullptr), 0) << file;
        PKCS12_free(p12);
    }
    // A second start reuses the set and its password.
    const auto again = LoadOrMakeCertificateKit(folder.path() / "certs");
    EXPECT_EQ(again.p12Password, kit.p12Password);
    EXPECT_EQ(again.clientSubject, kit.clientSubject);
}
