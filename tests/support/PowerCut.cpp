/*
 * Repeats a run with the power failing at its first file call, then its second, and so on,
 * checking what is left each time, until a run ends before its cut comes.
 */
#include "tests/support/PowerCut.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <exception>

#include "platform/sys/faulty_file_io.h"
#include "platform/sys/power_cut_file_io.h"

namespace testing_support {

void PowerCutAtEveryCall(const std::function<void()>& prepare, const std::function<void()>& run,
                         const std::function<void(int n, bool done)>& check) {
    for (int n = 1;; ++n) {
        prepare();
        bool done;
        {
            sys::PowerCutFileIo power(sys::currentFileIo());
            sys::FaultyFileIo dying(power);
            // Later calls fail too, so cleanup in the run cannot reach the disk.
            dying.failAt(sys::FileCall::Any, n, EIO, sys::FaultRepeat::FromThenOn);
            {
                sys::ScopedFileIo scope(dying);
                try {
                    run();
                } catch (const std::exception& e) {
                    if (dying.calls(sys::FileCall::Any) < n)
                        ADD_FAILURE() << "the run failed with the power on, before call " << n << ": " << e.what();
                }
            }
            // With three calls in a run, n = 1 to 3 cut it short and n = 4 is done.
            done = dying.calls(sys::FileCall::Any) < n;
            power.cut();
        }
        check(n, done);
        if (done || ::testing::Test::HasFatalFailure())
            return;
    }
}

}  // namespace testing_support
