#pragma once
// Clocks and scratch folders of the benchmarks.
#include <string>

#include "tests/support/TempDir.h"

namespace bench {

// Seconds on the monotonic clock, comparable between processes.
double Now();

template <class F>
double Seconds(F&& work) {
    const double start = Now();
    work();
    return Now() - start;
}

// A fresh folder in TMPDIR (or /tmp), as the core's UTF-16 folder and as a
// path for SQLite. On a tmpfs a sync costs nothing: measure on the disk.
struct ScratchFolder {
    testing_support::TempDir dir;
    std::u16string folder = dir.folder();
    std::string path = dir.path().string() + "/";
};

}  // namespace bench
