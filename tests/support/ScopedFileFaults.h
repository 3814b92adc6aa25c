#pragma once
// Puts a fault-injecting twin of the current file I/O in place for the
// scope: ScopedFileFaults full(FileCall::Write, 3, ENOSPC) fails the 3rd
// write; FaultRepeat::FromThenOn fails that one and all later ones.
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"

namespace testing_support {

using sys::FaultRepeat;
using sys::FileCall;

class ScopedFileFaults {
public:
    ScopedFileFaults() : faulty_(sys::currentFileIo()), scope_(faulty_) {}
    ScopedFileFaults(FileCall call, int nth, int error, FaultRepeat repeat = FaultRepeat::Once)
        : ScopedFileFaults() {
        faulty_.failAt(call, nth, error, repeat);
    }

    // More faults, and call counts, on the installed twin.
    sys::FaultyFileIo& io() { return faulty_; }

private:
    sys::FaultyFileIo faulty_;
    sys::ScopedFileIo scope_;
};

}  // namespace testing_support
