// A call that fails without the processor's codes: the cashier reads what
// happened and what to do in the register's words, the log keeps the
// runtime's text; an answer without end neither fills memory nor outlasts
// the time-out.
#include <gtest/gtest.h>

#include <boost/asio.hpp>

#include <atomic>
#include <thread>

#include "tests/fiscal_client/processor/PfrFixture.h"
#include "tools/processor_sim/RawResponder.h"

using processor_sim::Endpoint;
using processor_sim::ScriptedAnswer;

namespace {

// Answers 200 with a chunked body of `piece` bytes every `gap`, until the
// client lets go or a minute has passed.
class EndlessPeer {
public:
    // Port 0 lets the system pick a free port. The acceptor listens before the thread starts, so
    // BaseUrl is valid as soon as the constructor returns and an early client just waits in the
    // queue.
    EndlessPeer(size_t piece, std::chrono::milliseconds gap) : piece_(piece), gap_(gap) {
        acceptor_.open(boost::asio::ip::tcp::v4());
        acceptor_.bind({boost::asio::ip::address_v4::loopback(), 0});
        acceptor_.listen();
        thread_ = std::thread([this] { Serve(); });
    }
    // stop_ is set before the poke, because Serve looks at it right after accept and returns if it
    // is set. If a client was already accepted, the poke is left unanswered and the sending loop
    // sees stop_ instead. The join must finish before the members go, since the thread uses them.
    ~EndlessPeer() {
        stop_ = true;
        boost::system::error_code ignored;
        boost::asio::ip::tcp::socket poke(io_);
        poke.connect(acceptor_.local_endpoint(), ignored);  // ends a waiting accept
        thread_.join();
    }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()); }
    // Polls every 10 ms and returns false if the limit passes first.
    bool WaitClosed(std::chrono::seconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!closed_ && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return closed_;
    }
    // Bytes written to the socket, chunk framing included but not the response head; the client
    // may have read fewer.
    size_t Sent() const { return sent_; }

private:
    void Serve() {
        boost::asio::ip::tcp::socket socket(io_);
        boost::system::error_code error;
        acceptor_.accept(socket, error);
        if (error || stop_)
            return;
        boost::asio::streambuf head;
        // Reads to the blank line that ends the request head and parses nothing, so each request
        // gets the same answer.
        boost::asio::read_until(socket, head, "\r\n\r\n", error);
        const std::string start =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        boost::asio::write(socket, boost::asio::buffer(start), error);
        char size[32];
        // A chunk starts with its length in hexadecimal: 65536 bytes give "10000", 1 byte gives
        // "1".
        snprintf(size, sizeof size, "%zx\r\n", piece_);
        const std::string chunk = size + std::string(piece_, 'a') + "\r\n";
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!error && !stop_ && std::chrono::steady_clock::now() < until) {
            sent_ += boost::asio::write(socket, boost::asio::buffer(chunk), error);
            if (gap_.count())
                std::this_thread::sleep_for(gap_);
        }
        // Only a failed write counts as closed, meaning the client dropped the connection. When
        // the loop ends through stop_ or the one-minute limit, closed_ stays false and the
        // zero-length chunk below ends the body properly.
        closed_ = bool(error);
        boost::asio::write(socket, boost::asio::buffer(std::string("0\r\n\r\n")), error);
    }

    size_t piece_;
    std::chrono::milliseconds gap_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_{io_};
    // Written on one thread and read on another, hence atomic.
    std::atomic<bool> stop_{false}, closed_{false};
    std::atomic<size_t> sent_{0};
    std::thread thread_;
};

class FailureWords : public PfrTest {
protected:
    // A port that was free a moment ago and has no listener now.
    static std::string FreePortUrl() {
        boost::asio::io_context io;
        // The acceptor closes on return, which frees the port its number was taken from.
        boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::address_v4::loopback(), 0});
        return "http://127.0.0.1:" + std::to_string(probe.local_endpoint().port());
    }
    // The PIN check against the processor at url, as the settings page runs it.
    void CheckPinAt(const std::string& url) {
        // The address must be set before InitLpfr. What InitLpfr shows is cleared, so the lines
        // checked later come from CheckPin alone.
        host.config.lpfrUrl = sys::fromUtf8(url);
        client->InitLpfr();
        host.shown.clear();
        EXPECT_FALSE(client->CheckPin(false));
    }
    std::vector<std::string> Lines(bool silent) const {
        std::vector<std::string> out;
        for (const auto& s : host.shown)
            if (s.silent == silent)
                out.push_back(sys::toUtf8(s.line));
        return out;
    }
    // The line the cashier sees and the technical one only logged.
    void ExpectSaid(const std::string& shown, const std::string& technical) {
        // Compares the whole list, so a second visible line fails as surely as a wrong one.
        EXPECT_EQ(Lines(false), std::vector<std::string>{"Greška: " + shown});
        const auto logged = Lines(true);
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].rfind("Tehnički opis: ", 0), 0u) << logged[0];
        // An empty technical text is found in any line, so a case that passes "" checks only the
        // prefix and that exactly one line was logged.
        EXPECT_NE(logged[0].find(technical), std::string::npos) << logged[0];
    }
};

constexpr const char* kUnreachable =
    "LPFR nije dostupan. Proverite adresu LPFR-a, mrežu i da li je LPFR uključen.";
constexpr const char* kUnreadable =
    "Odgovor LPFR-a nije moguće pročitati. Pokušajte ponovo; ako se greška ponovi, proverite LPFR.";
constexpr const char* kTimedOut = "LPFR nije odgovorio na vreme. Proverite mrežu i da li LPFR radi, pa pokušajte ponovo.";

}  // namespace

TEST_F(FailureWords, TransportAndReadingFailuresAreSaidInTheRegistersWords) {
    // setUp runs inside the loop, not while the table is built, so its scripted answer and
    // time-out apply to its own case. It returns the address to call.
    struct Case { const char* what; std::function<std::string()> setUp; const char* shown; const char* technical; };
    // Lives outside the lambda because the call is made after setUp has returned the address.
    std::unique_ptr<processor_sim::RawResponder> silentPeer;
    const Case cases[] = {
        {"nothing listens", [] { return FreePortUrl(); }, kUnreachable, "Failed to connect"},
        {"the peer closes without a word",
         [&] {
             silentPeer = std::make_unique<processor_sim::RawResponder>("");
             return silentPeer->BaseUrl();
         },
         kUnreadable, "status line"},
        {"a PIN answer that is no JSON",
         [&] {
             lpfr.Script(Endpoint::Pin, ScriptedAnswer{processor_sim::JsonAnswer("nope")});
             return lpfr.BaseUrl();
         },
         kUnreadable, "Line 1"},
        {"an answer of the wrong type",
         [&] {
             processor_sim::SimAnswer html = processor_sim::JsonAnswer("<html/>");
             html.contentType = "text/html";
             lpfr.Script(Endpoint::Pin, ScriptedAnswer{html});
             return lpfr.BaseUrl();
         },
         kUnreadable, "unexpected response type"},
        {"an answer after the time-out",
         [&] {
             // The answer comes after 1500 ms, well past the 300 ms the client waits.
             host.timeout = std::chrono::milliseconds(300);
             lpfr.Script(Endpoint::Pin, ScriptedAnswer{processor_sim::JsonAnswer("\"0100\""),
                                                       std::chrono::milliseconds(1500)});
             return lpfr.BaseUrl();
         },
         kTimedOut, ""},
        {"a bare 503",
         [&] {
             processor_sim::SimAnswer busy;
             busy.status = 503;
             // With no content type sent, the case rests on the status alone, and the 503 shows up
             // in the cashier's line.
             busy.contentType.reset();
             lpfr.Script(Endpoint::Pin, ScriptedAnswer{busy});
             return lpfr.BaseUrl();
         },
         "LPFR je vratio grešku (HTTP 503). Pokušajte ponovo; ako se greška ponovi, proverite podešavanja LPFR-a.",
         "error calling VrfPin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before setUp, which may shorten it; otherwise the 300 ms of the time-out case
        // would carry over to the 503 case.
        host.timeout = kHealthyCallTimeout;
        CheckPinAt(c.setUp());
        ExpectSaid(c.shown, c.technical);
    }
}

TEST_F(FailureWords, AnEndlessAnswerEndsAtTheLimitAndTheTransferStops) {
    // 1 << 20 is 1048576, the number expected in the log. At 64 KiB a chunk, the limit is reached
    // after 16 chunks.
    host.answerLimit = 1 << 20;
    EndlessPeer peer(64 * 1024, std::chrono::milliseconds(0));
    CheckPinAt(peer.BaseUrl());
    ExpectSaid(kUnreadable, "larger than 1048576 bytes");
    EXPECT_TRUE(peer.WaitClosed(std::chrono::seconds(20))) << "the client let go";
    // The bound is 64 MiB, far above the 1 MiB limit, because Sent also counts bytes that sit in
    // socket buffers and were never read by the client.
    EXPECT_LT(peer.Sent(), size_t(64) << 20) << "the rest was never fetched";
}

TEST_F(FailureWords, AnAnswerThatKeepsTricklingEndsAtTheTimeOut) {
    // At one byte every 50 ms, about ten pieces arrive within the 500 ms. The limit therefore has
    // to cover the whole call: one that began again with each piece would not end it until the
    // peer gave up after a minute.
    host.timeout = std::chrono::milliseconds(500);
    EndlessPeer peer(1, std::chrono::milliseconds(50));  // each piece well within the time-out
    CheckPinAt(peer.BaseUrl());
    ExpectSaid(kTimedOut, "time-out");
    EXPECT_TRUE(peer.WaitClosed(std::chrono::seconds(20))) << "the client let go";
}
