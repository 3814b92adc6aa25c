#pragma once
// The simulated processor on an http_listener bound to 127.0.0.1 only. Plain
// HTTP, or HTTPS that refuses a handshake without a client certificate from
// the given CA and records the subject presented. Each endpoint takes a queue
// of one-shot scripted answers; otherwise ProcessorLogic answers. Every
// request is captured.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/processor_sim/ProcessorLogic.h"

namespace web::http::experimental::listener {
class http_listener;
}

namespace processor_sim {

struct TlsFiles {
    std::filesystem::path certificate, key;  // the server's, PEM
    std::filesystem::path clientCa;          // CA a client certificate must come from
};

struct ServerOptions {
    Role role = Role::Local;
    int port = 0;                  // 0 probes a free port
    std::optional<TlsFiles> tls;   // set: https
};

struct ScriptedAnswer {
    enum class Delivery {
        Whole,     // the answer as it is
        Hang,      // no answer until Stop
        Stall,     // headers and half the body, the rest never (until Stop)
        EndEarly,  // headers and half the body, then the connection ends
    };
    SimAnswer answer;
    std::chrono::milliseconds delay{0};
    Delivery delivery = Delivery::Whole;
    // The processor does its work first (signs the invoice), and this answer
    // goes out in place of its own: a signature whose answer is lost.
    bool processed = false;
};

struct CapturedRequest {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;  // as the listener parsed them
    std::string tlsSubject;                                    // "" over plain HTTP
    std::optional<std::string> header(const std::string& name) const;  // case-insensitive
};

class SimServer {
public:
    explicit SimServer(ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    void Start();
    // Answers every held request (delayed, hanging, stalled), then closes.
    void Stop();

    std::string BaseUrl() const;  // "http://127.0.0.1:PORT" or https
    int Port() const { return port_; }
    ProcessorLogic& Logic() { return logic_; }

    void Script(Endpoint endpoint, const ScriptedAnswer& answer);
    // A delay for every answer that is not scripted.
    void SetDefaultDelay(std::chrono::milliseconds delay);
    std::chrono::milliseconds DefaultDelay() const;
    std::vector<CapturedRequest> Requests() const;
    // Waits until that many requests have been captured; false at the time-out.
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    void ClearRequests();
    // One line per request; the PAC and the PIN never appear in it.
    void SetLogger(std::function<void(const std::string&)> logger);

private:
    struct Held;
    void Handle(const CapturedRequest& request, const std::function<void(const ScriptedAnswer&)>& deliver);
    void Hold(std::chrono::steady_clock::time_point when, std::function<void()> reply);
    void TimerLoop();

    ServerOptions options_;
    ProcessorLogic logic_;
    int port_ = 0;
    std::unique_ptr<web::http::experimental::listener::http_listener> listener_;

    mutable std::mutex mutex_;
    std::map<Endpoint, std::deque<ScriptedAnswer>> scripts_;
    std::vector<CapturedRequest> requests_;
    std::string lastSubject_;
    std::function<void(const std::string&)> logger_;
    std::chrono::milliseconds defaultDelay_{0};

    std::condition_variable wake_;
    mutable std::condition_variable captured_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> held_;
    bool stopping_ = false;
    std::thread timer_;
    int inFlight_ = 0;  // requests whose handler has not returned
    std::condition_variable idle_;
};

}  // namespace processor_sim
