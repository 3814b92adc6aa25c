#include "tools/processor_sim/SimServer.h"

#include <arpa/inet.h>
#include <boost/algorithm/string/predicate.hpp>
#include <cpprest/http_listener.h>
#include <cpprest/producerconsumerstream.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/socket.h>
#include <unistd.h>

namespace processor_sim {

using namespace web::http;
using web::http::experimental::listener::http_listener;
using web::http::experimental::listener::http_listener_config;

namespace {

// A port free on 127.0.0.1 at this moment; the listener cannot report one it chose.
int ProbeFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    // The address still has port 0, so bind picks a free one and getsockname tells which. Closing
    // the socket gives the port up again, and another process may take it before the listener
    // opens; Start therefore retries.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string SubjectOf(X509* cert) {
    BIO* out = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(out, X509_get_subject_name(cert), 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    const long length = BIO_get_mem_data(out, &data);
    // The data belongs to the memory BIO, so it is copied before the BIO is freed.
    std::string text(data, size_t(length));
    BIO_free(out);
    return text;
}

// Leaves the body to the caller, because a whole body and a deliberately short one are attached in
// different ways.
http_response MakeResponse(const SimAnswer& answer) {
    http_response response(static_cast<status_code>(answer.status));
    if (!answer.reason.empty())
        response.set_reason_phrase(answer.reason);
    for (const auto& [name, value] : answer.headers)
        response.headers().add(name, value);
    return response;
}

void SetWholeBody(http_response& response, const SimAnswer& answer) {
    // An empty body with a content type is still set, so that the header goes out. Setting a body
    // needs some type; the fallback is only a filler.
    if (!answer.body.empty() || answer.contentType) {
        // A byte vector: the library's streams over a std::string are mistyped.
        response.set_body(concurrency::streams::bytestream::open_istream(
                              std::vector<uint8_t>(answer.body.begin(), answer.body.end())),
                          answer.body.size(), answer.contentType.value_or("application/octet-stream"));
    }
    // Must follow set_body, which adds the header that is taken out here.
    if (!answer.contentType)
        response.headers().remove(header_names::content_type);
}

// The PAC and the PIN are logged only as present, never with their values: a PIN request reads
// like "POST /pin PIN=*** -> 200".
std::string LogLine(const CapturedRequest& request, const ScriptedAnswer& scripted) {
    std::string line = request.method + " " + request.target;
    if (request.header("PAC"))
        line += " PAC=***";
    if (request.target.find("/pin") != std::string::npos && !request.body.empty())
        line += " PIN=***";
    if (!request.tlsSubject.empty())
        line += " client=\"" + request.tlsSubject + "\"";
    return line + " -> " + std::to_string(scripted.answer.status);
}

}  // namespace

// Compares without regard to case, as HTTP header names require, and returns the first match.
std::optional<std::string> CapturedRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (boost::algorithm::iequals(key, name))
            return value;
    return std::nullopt;
}

// The role is read from the member because the parameter has been moved from by then; options_
// must therefore be declared before logic_.
SimServer::SimServer(ServerOptions options) : options_(std::move(options)), logic_(options_.role) {}

// A timer thread still joinable at destruction would end the program, so Stop runs here even if
// the caller forgot it.
SimServer::~SimServer() { Stop(); }

// Names the real port only once Start has chosen it; Start itself uses this address to open the
// listener.
std::string SimServer::BaseUrl() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void SimServer::Start() {
    http_listener_config config;
    if (options_.tls) {
        const TlsFiles files = *options_.tls;
        // The listener may call this after the local copy is gone, so the file names are captured
        // by value.
        config.set_ssl_context_callback([this, files](boost::asio::ssl::context& ctx) {
            ctx.set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                            boost::asio::ssl::context::no_sslv3);
            ctx.use_certificate_chain_file(files.certificate.string());
            ctx.use_private_key_file(files.key.string(), boost::asio::ssl::context::pem);
            ctx.load_verify_file(files.clientCa.string());
            // This list only tells the client which issuers are accepted; the check itself uses
            // the file loaded above.
            SSL_CTX_set_client_CA_list(ctx.native_handle(), SSL_load_client_CA_file(files.clientCa.c_str()));
            // With verify_peer alone a client that sends no certificate would still be let in.
            ctx.set_verify_mode(boost::asio::ssl::verify_peer | boost::asio::ssl::verify_fail_if_no_peer_cert);
            ctx.set_verify_callback([this](bool preverified, boost::asio::ssl::verify_context& verify) {
                X509_STORE_CTX* store = verify.native_handle();
                // Called for the certificates of the chain in turn; depth 0 is the client's own,
                // so the issuers' subjects are not stored. The value is kept for the server as a
                // whole, and Handle copies it into the request.
                if (preverified && X509_STORE_CTX_get_error_depth(store) == 0) {
                    std::lock_guard lock(mutex_);
                    lastSubject_ = SubjectOf(X509_STORE_CTX_get_current_cert(store));
                }
                return preverified;
            });
        });
    }
    // Cleared before the thread starts: TimerLoop returns as soon as it finds nothing held and
    // this flag set. It also lets a stopped server start again.
    stopping_ = false;
    timer_ = std::thread([this] { TimerLoop(); });
    // A fixed port gets one try. A probed port may be lost to another process, so a new one is
    // probed after each failure, and the 21st failure is passed on to the caller.
    for (int attempt = 0;; ++attempt) {
        port_ = options_.port ? options_.port : ProbeFreePort();
        try {
            listener_ = std::make_unique<http_listener>(BaseUrl() + "/", config);
            listener_->support([this](http_request request) {
                {
                    // Counted before the body is read, so that Stop also waits for requests whose
                    // body has not arrived.
                    std::lock_guard lock(mutex_);
                    ++inFlight_;
                }
                request.extract_vector().then([this, request](pplx::task<std::vector<unsigned char>> read) {
                    // Stop waits for this: the continuation may run after
                    // the listener is closed, and must not outlive the server.
                    struct Done {
                        SimServer* server;
                        ~Done() {
                            // Runs however the continuation ends. The notification is sent under
                            // the lock, because once the count is 0 and the lock is free, Stop may
                            // return and the server may be destroyed.
                            std::lock_guard lock(server->mutex_);
                            if (--server->inFlight_ == 0)
                                server->idle_.notify_all();
                        }
                    } done{this};
                    CapturedRequest captured;
                    captured.method = request.method();
                    captured.target = request.relative_uri().to_string();
                    for (const auto& [name, value] : request.headers())
                        captured.headers.emplace_back(name, value);
                    try {
                        // Throws when the body could not be read; the request is then still
                        // recorded and answered, with an empty body.
                        const auto bytes = read.get();
                        captured.body.assign(bytes.begin(), bytes.end());
                    } catch (const std::exception&) {
                    }
                    Handle(captured, [this, request](const ScriptedAnswer& scripted) mutable {
                        using Delivery = ScriptedAnswer::Delivery;
                        auto response = MakeResponse(scripted.answer);
                        if (scripted.delivery == Delivery::Stall || scripted.delivery == Delivery::EndEarly) {
                            concurrency::streams::producer_consumer_buffer<uint8_t> buffer;
                            const auto& body = scripted.answer.body;
                            // The full size is announced but only half is written: a body of 9
                            // bytes promises 9 and delivers 4. EndEarly then ends the stream at
                            // once, while Stall leaves it open until Stop.
                            response.set_body(buffer.create_istream(), body.size(),
                                              scripted.answer.contentType.value_or("application/json"));
                            buffer.putn_nocopy(reinterpret_cast<const uint8_t*>(body.data()), body.size() / 2).wait();
                            request.reply(response);
                            if (scripted.delivery == Delivery::EndEarly)
                                buffer.close(std::ios::out).wait();
                            else
                                Hold(std::chrono::steady_clock::time_point::max(),
                                     [buffer]() mutable { buffer.close(std::ios::out).wait(); });
                            return;
                        }
                        SetWholeBody(response, scripted.answer);
                        // Waiting turns a failed send into an exception here, which Handle or
                        // TimerLoop catches, depending on who runs the reply.
                        auto reply = [request, response]() mutable { request.reply(response).wait(); };
                        if (scripted.delivery == Delivery::Hang)
                            Hold(std::chrono::steady_clock::time_point::max(), reply);
                        else if (scripted.delay.count() > 0)
                            Hold(std::chrono::steady_clock::now() + scripted.delay, reply);
                        else
                            reply();
                    });
                });
            });
            listener_->open().wait();
            return;
        } catch (const std::exception&) {
            listener_.reset();
            if (options_.port || attempt >= 20)
                throw;
        }
    }
}

// Takes a request from record to delivery. The lock is held only to record it and take its script,
// so a slow answer does not stop other requests.
void SimServer::Handle(const CapturedRequest& incoming, const std::function<void(const ScriptedAnswer&)>& deliver) {
    CapturedRequest request = incoming;
    ScriptedAnswer scripted;
    bool fromScript = false;
    {
        std::lock_guard lock(mutex_);
        if (options_.tls)
            request.tlsSubject = lastSubject_;
        // Recorded before anything is answered, so WaitForRequests also sees requests whose answer
        // hangs.
        requests_.push_back(request);
        captured_.notify_all();
        auto& queue = scripts_[EndpointOf(request.method, request.target)];
        scripted.delay = defaultDelay_;
        if (!queue.empty()) {
            // Replaces the whole entry, the default delay included: with a default of 500 ms, a
            // script with a delay of 0 is sent at once.
            scripted = queue.front();
            queue.pop_front();
            fromScript = true;
        }
    }
    // A scripted answer marked processed still runs the logic, so the processor's state moves on
    // while the client gets the scripted answer and the logic's own is dropped.
    if (!fromScript || scripted.processed) {
        SimAnswer own;
        try {
            own = logic_.Handle(request.method, request.target, request.body,
                                [&request](const std::string& name) { return request.header(name); });
        } catch (const std::exception& e) {
            // An exception from the logic becomes an ordinary error answer, so the client is not
            // left waiting.
            own = ErrorAnswer(500, e.what(), "", 2999);
        }
        if (!fromScript)
            scripted.answer = std::move(own);
    }
    std::function<void(const std::string&)> logger;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it can be called without the lock; a logger may then use the server's
        // methods, and SetLogger may replace it meanwhile.
        logger = logger_;
    }
    if (logger)
        logger(LogLine(request, scripted));
    // A client that has gone (or broke off its request) cannot take its
    // answer; the failure must not leave the listener's task unobserved.
    try {
        deliver(scripted);
    } catch (const std::exception&) {
    }
}

// Keeps a reply for the timer thread, or runs it on the calling thread when the server is
// stopping.
void SimServer::Hold(std::chrono::steady_clock::time_point when, std::function<void()> reply) {
    std::unique_lock lock(mutex_);
    // The timer thread may already have left, and nobody would then release a new entry.
    if (stopping_) {
        lock.unlock();
        reply();
        return;
    }
    held_.emplace(when, std::move(reply));
    wake_.notify_all();
}

// Sends held replies when they fall due, the earliest first. When the server stops it sends all
// that are left without regard to their time, and returns only when none remain.
void SimServer::TimerLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (held_.empty()) {
            if (stopping_)
                return;
            wake_.wait(lock);
            continue;
        }
        auto first = held_.begin();
        if (!stopping_ && first->first > std::chrono::steady_clock::now()) {
            // An unlimited entry waits without a time, since converting the farthest time point
            // inside wait_until can overflow. Either wait returns to the top of the loop, because
            // a new entry may be earlier or the server may be stopping.
            if (first->first == std::chrono::steady_clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, first->first);
            continue;
        }
        // Taken out before unlocking, so that other threads can add entries while the reply runs
        // and none is sent twice.
        auto reply = std::move(first->second);
        held_.erase(first);
        lock.unlock();
        // An exception that left this thread would end the program; a client that has gone must
        // not do that.
        try {
            reply();
        } catch (const std::exception&) {
        }
        lock.lock();
    }
}

// The order matters: the timer must release the held answers while the listener can still send
// them. Calling it again, or without a Start, does nothing.
void SimServer::Stop() {
    bool flushed = false;
    {
        std::lock_guard lock(mutex_);
        if (!timer_.joinable())
            return;
        stopping_ = true;
        // Noted now, because the timer thread will have emptied the store by the time it is
        // joined.
        flushed = !held_.empty();
        wake_.notify_all();
    }
    // Joined without the lock, which TimerLoop needs in order to finish.
    timer_.join();
    // Closing the listener aborts writes still in flight, and it reports no
    // write's end: give the answers just released a moment to leave.
    if (flushed)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (listener_) {
        try {
            listener_->close().wait();
        } catch (const std::exception&) {
        }
        listener_.reset();
    }
    // Requests whose body was still being read when the listener closed end
    // with an error now; wait for their handlers (bounded, in case one never
    // ends).
    std::unique_lock lock(mutex_);
    idle_.wait_for(lock, std::chrono::seconds(10), [this] { return inFlight_ == 0; });
}

// Answers queue up per endpoint and each serves one request: with two queued, the third request
// goes to the logic.
void SimServer::Script(Endpoint endpoint, const ScriptedAnswer& answer) {
    std::lock_guard lock(mutex_);
    scripts_[endpoint].push_back(answer);
}

// Counts for requests recorded from now on; answers already held keep their time.
void SimServer::SetDefaultDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    defaultDelay_ = delay;
}

std::chrono::milliseconds SimServer::DefaultDelay() const {
    std::lock_guard lock(mutex_);
    return defaultDelay_;
}

// Returns a copy, so the caller can read it while further requests arrive.
std::vector<CapturedRequest> SimServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Counts everything recorded since the last ClearRequests, not just new arrivals: with 3 recorded,
// waiting for 2 more means asking for 5. Returns false when the time runs out first.
bool SimServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return captured_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void SimServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// An empty function turns logging off.
void SimServer::SetLogger(std::function<void(const std::string&)> logger) {
    std::lock_guard lock(mutex_);
    logger_ = std::move(logger);
}

}  // namespace processor_sim
