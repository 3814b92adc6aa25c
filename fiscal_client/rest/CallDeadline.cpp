/*
 * Runs a thread that waits for the limit or the destructor, whichever comes first, and cancels the
 * token only if the limit wins.
 */
#include "fiscal_client/rest/CallDeadline.h"

namespace io::swagger::client::api {

CallDeadline::CallDeadline(std::chrono::microseconds limit) {
    watch_ = std::thread([this, limit] {
        std::unique_lock lock(mutex_);
        if (!wake_.wait_for(lock, limit, [this] { return done_; })) {
            // Set before the cancel, so whatever the cancellation wakes already finds Expired()
            // true.
            expired_ = true;
            source_.cancel();
        }
    });
}

CallDeadline::~CallDeadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (watch_.get_id() == std::this_thread::get_id())
        watch_.detach();  // the last holder let go inside the cancellation itself
    else
        watch_.join();
}

}  // namespace io::swagger::client::api
