/*
 * Forks worker processes and steers them through pipes that carry no data: closing the parent's
 * write end of the gate or stop pipe is the signal, and it reaches the children together as end of
 * file. A child waits at the gate, runs its work, writes one report to a pipe of its own and
 * exits. Stop reads the reports in fork order and reaps the children; the destructor kills those
 * that Stop has not collected.
 */
#include "bench/support/Workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace bench {
namespace {

void MakePipe(int fds[2]) {
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
}

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// Blocks until the write end is closed.
void AwaitClose(int fd) {
    char c;
    while (read(fd, &c, 1) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void RunChild(int index, const Work& work, int gate, int stop, int report) {
    AwaitClose(gate);
    WorkerReport r;
    int code = 0;
    try {
        r = work(index, StopSignal(stop));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "worker %d: %s\n", index, e.what());
        code = 1;
    } catch (...) {
        std::fprintf(stderr, "worker %d failed\n", index);
        code = 1;
    }
    // A report is far smaller than PIPE_BUF, so it enters the pipe in one piece and the parent can
    // take it with a single read. After an exception the default report still goes out, and the
    // exit code tells of the failure.
    if (write(report, &r, sizeof r) != static_cast<ssize_t>(sizeof r))
        code = 1;
    // No destructors or atexit handlers of the parent's copy run here.
    _exit(code);
}

}  // namespace

// A closed write end makes poll report a hang-up even though just POLLIN was asked for. Nothing is
// read, so once true the answer stays true.
bool StopSignal::Requested(int ms) const {
    pollfd p{fd_, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return r > 0;
}

Workers::Workers(int n, const Work& work) {
    int gate[2], stop[2];
    MakePipe(gate);
    MakePipe(stop);
    gate_ = gate[1];
    stop_ = stop[1];
    std::fflush(nullptr);  // or the children would print the parent's buffered output again
    for (int i = 0; i < n; ++i) {
        int report[2];
        MakePipe(report);
        const pid_t pid = fork();
        if (pid < 0) {
            close(report[0]);
            close(report[1]);
            throw std::runtime_error("fork failed");
        }
        if (pid == 0) {
            // The child's inherited write ends must go, or its own copies would keep both pipes
            // open and the end of file would never come.
            close(gate[1]);
            close(stop[1]);
            close(report[0]);
            RunChild(i, work, gate[0], stop[0], report[1]);
        }
        // With the parent's copy closed, a child that dies without reporting gives end of file in
        // Stop instead of a read that blocks.
        close(report[1]);
        children_.push_back({pid, report[0]});
    }
    close(gate[0]);
    close(stop[0]);
}

Workers::~Workers() {
    for (Child& c : children_) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        close(c.report);
    }
    CloseFd(gate_);
    CloseFd(stop_);
}

void Workers::Start() { CloseFd(gate_); }

std::vector<WorkerReport> Workers::Stop() {
    // Workers that were never started pass the gate here and still run their work.
    CloseFd(gate_);
    CloseFd(stop_);
    std::vector<WorkerReport> reports;
    bool failed = false;
    for (Child& c : children_) {
        WorkerReport r;
        const bool whole = read(c.report, &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        close(c.report);
        int status = 0;
        waitpid(c.pid, &status, 0);
        failed |= !whole || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        reports.push_back(r);
    }
    // The pids are reaped by now and may be reused, so the destructor must not find them to kill.
    children_.clear();
    if (failed)
        throw std::runtime_error("a worker process failed");
    return reports;
}

}  // namespace bench
