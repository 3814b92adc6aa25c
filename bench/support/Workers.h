#pragma once
// Other registers for the benchmarks: forked processes that work on the same
// files as the benchmark, released together and told to end together.
//
// Each worker opens its files after the fork, inside its work: an open file
// carried across a fork would share its locks with the parent's.
#include <sys/types.h>

#include <functional>
#include <vector>

namespace bench {

struct WorkerReport {
    long done = 0;     // operations completed
    double start = 0;  // Now() (Timing.h) before the first
    double end = 0;    // Now() after the last
};

class StopSignal {
public:
    explicit StopSignal(int fd) : fd_(fd) {}
    // Whether the parent asked the workers to end, waiting up to ms for it.
    bool Requested(int ms = 0) const;

private:
    int fd_;
};

using Work = std::function<WorkerReport(int index, const StopSignal& stop)>;

class Workers {
public:
    // Forks n workers; each waits for Start before it runs work.
    Workers(int n, const Work& work);
    // Workers still running are killed.
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void Start();
    // Asks every worker to end and waits for all; throws std::runtime_error
    // when one failed (its reason is on stderr).
    std::vector<WorkerReport> Stop();

private:
    struct Child {
        pid_t pid;
        int report;  // read end of its report pipe
    };
    std::vector<Child> children_;
    int gate_ = -1;  // write end: closed to start them
    int stop_ = -1;  // write end: closed to stop them
};

}  // namespace bench
