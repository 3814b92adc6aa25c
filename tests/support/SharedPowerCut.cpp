#include "tests/support/SharedPowerCut.h"

#include <gtest/gtest.h>

#include <exception>

namespace testing_support {

std::string SharedCut::Text() const {
    std::string text = "power cut at call " + std::to_string(call);
    if (tornPage >= 0)
        text += ", its write-out torn at changed page " + std::to_string(tornPage);
    return text;
}

void SharedCutAtEveryCall(sys::SharedDisk& disk, const std::vector<std::string>& roots, sys::CutCount count,
                          bool tornPages, const std::function<void()>& prepare, const std::function<void()>& run,
                          const std::function<void(const SharedCut& cut, bool done)>& check) {
    for (int n = 1;; ++n) {
        std::vector<SharedCut> cuts = {{n}};
        for (size_t i = 0; i < cuts.size(); ++i) {
            const SharedCut c = cuts[i];
            prepare();
            disk.arm(roots);
            bool done;
            {
                sys::SharedPowerCutFileIo power(sys::currentFileIo(), disk.folder(), sys::PowerGone::Fail);
                power.powerOffAt(n, count, c.tornPage);
                {
                    sys::ScopedFileIo scope(power);
                    try {
                        run();
                    } catch (const std::exception& e) {
                        if (disk.powered())
                            ADD_FAILURE() << "the run failed with the power on, before " << c.Text() << ": "
                                          << e.what();
                    }
                }
                done = disk.powered();
                if (!done && tornPages && c.tornPage < 0)
                    for (int page = 0; page < disk.pagesAtCut(); ++page)
                        cuts.push_back({n, page});
                if (!done)
                    disk.cut();
            }
            check(c, done);
            if (done || ::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace testing_support
