#pragma once
// Ends the process at the chosen call of the file-I/O seam, as a crash
// would: what was written stays, synced or not, and a write it ends has put
// half its bytes down. Meant for a forked child.
#include <unistd.h>

#include "platform/sys/faulty_file_io.h"

namespace testing_support {

class DyingFileIo final : public sys::FaultyFileIo {
public:
    static constexpr int kExitCode = 99;

    DyingFileIo(sys::FileIo& inner, int dieAt) : FaultyFileIo(inner), dieAt_(dieAt) {}

    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        if (calls(sys::FileCall::Any) + 1 == dieAt_) {
            FileIoWrapper::pwrite(fd, buffer, n / 2, offset, done);
            _exit(kExitCode);
        }
        return FaultyFileIo::pwrite(fd, buffer, n, offset, done);
    }

private:
    int injected(sys::FileCall) override {
        if (calls(sys::FileCall::Any) == dieAt_)
            _exit(kExitCode);
        return 0;
    }

    int dieAt_;
};

}  // namespace testing_support
