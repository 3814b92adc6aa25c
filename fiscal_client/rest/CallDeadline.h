#pragma once
// The time a whole call may take. The HTTP runtime's own time-out restarts
// with every piece that arrives, so an answer that keeps trickling in would
// never end; this one cancels the call's token when the time is up, and the
// runtime then drops the connection.
#include <pplx/pplxtasks.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace io::swagger::client::api {

class CallDeadline {
public:
    explicit CallDeadline(std::chrono::microseconds limit);
    // Ends the watch; the call's token stays as it is.
    ~CallDeadline();
    CallDeadline(const CallDeadline&) = delete;
    CallDeadline& operator=(const CallDeadline&) = delete;

    pplx::cancellation_token Token() const { return source_.get_token(); }
    // Ends the call now (an answer over its limit).
    void Cancel() { source_.cancel(); }
    bool Expired() const { return expired_; }

private:
    pplx::cancellation_token_source source_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> expired_{false};
    std::thread watch_;
};

}  // namespace io::swagger::client::api
