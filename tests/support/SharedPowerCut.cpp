/*
 * Repeats a run with the power going at call 1, 2, 3 and so on, until one finishes with the power
 * still on. Each call number starts with a plain cut, whose result tells how many pages the
 * write-out changed; further rounds for the same call are then added from that count. Every round
 * prepares the disk afresh, arms it, runs, cuts it if the power went, and checks.
 */
#include "tests/support/SharedPowerCut.h"

#include <gtest/gtest.h>

#include <exception>
#include <random>

namespace testing_support {

std::string SharedCut::Text() const {
    std::string text = "power cut at call " + std::to_string(call);
    if (tornPage >= 0)
        text += ", its write-out torn at changed page " + std::to_string(tornPage);
    if (keeps) {
        text += ", of its write-out only changed pages {";
        for (size_t i = 0; i < kept.size(); ++i)
            text += (i ? "," : "") + std::to_string(kept[i]);
        text += "} arrived";
    }
    return text;
}

std::vector<std::vector<int>> PageSubsets(int pages) {
    std::vector<std::vector<int>> subsets;
    // A single page either arrives or does not, so there is no partial subset to try.
    if (pages <= 1)
        return subsets;
    if (pages <= 6) {
        // The bounds leave out the empty and the full set: 3 pages give masks 1 to 6, so six
        // subsets.
        for (unsigned mask = 1; mask + 1 < (1u << pages); ++mask) {
            subsets.emplace_back();
            for (int p = 0; p < pages; ++p)
                if (mask & (1u << p))
                    subsets.back().push_back(p);
        }
        return subsets;
    }
    const auto where = [&](auto keep) {
        std::vector<int> s;
        for (int p = 0; p < pages; ++p)
            if (keep(p))
                s.push_back(p);
        return s;
    };
    // From 7 pages on, the count grows by two a page instead of doubling: 7 pages give 14 here, 4
    // patterns and 8 draws, 26 in all.
    for (int q = 0; q < pages; ++q) {
        subsets.push_back({q});
        subsets.push_back(where([q](int p) { return p != q; }));
    }
    subsets.push_back(where([](int p) { return p % 2 == 0; }));
    subsets.push_back(where([](int p) { return p % 2 == 1; }));
    subsets.push_back(where([pages](int p) { return p < pages / 2; }));
    subsets.push_back(where([pages](int p) { return p >= pages / 2; }));
    // Seeded by the page count, so a failing subset comes up again on the next run.
    std::mt19937 random(static_cast<unsigned>(pages));
    for (int i = 0; i < 8; ++i)
        subsets.push_back(where([&](int) { return random() % 2 == 0; }));
    return subsets;
}

void SharedCutAtEveryCall(sys::SharedDisk& disk, const std::vector<std::string>& roots, sys::CutCount count,
                          bool tornPages, const std::function<void()>& prepare, const std::function<void()>& run,
                          const std::function<void(const SharedCut& cut, bool done)>& check) {
    SharedCutAtEveryCall(disk, roots, count, tornPages ? PageCuts::Torn : PageCuts::None, prepare, run, check);
}

void SharedCutAtEveryCall(sys::SharedDisk& disk, const std::vector<std::string>& roots, sys::CutCount count,
                          PageCuts pageCuts, const std::function<void()>& prepare, const std::function<void()>& run,
                          const std::function<void(const SharedCut& cut, bool done)>& check) {
    for (int n = 1;; ++n) {
        std::vector<SharedCut> cuts = {{n, -1, false, {}}};
        // By index and with a copy, since the first round appends to cuts and may move its
        // elements.
        for (size_t i = 0; i < cuts.size(); ++i) {
            const SharedCut c = cuts[i];
            prepare();
            disk.arm(roots);
            bool done;
            {
                sys::SharedPowerCutFileIo power(sys::currentFileIo(), disk.folder(), sys::PowerGone::Fail);
                if (c.keeps)
                    power.powerOffKeeping(n, count, c.kept);
                else
                    power.powerOffAt(n, count, c.tornPage);
                {
                    sys::ScopedFileIo scope(power);
                    try {
                        run();
                    } catch (const std::exception& e) {
                        // An exception is expected once the power has gone; before that it is a
                        // real failure of the run.
                        if (disk.powered())
                            ADD_FAILURE() << "the run failed with the power on, before " << c.Text() << ": "
                                          << e.what();
                    }
                }
                done = disk.powered();
                // Only the plain cut adds rounds, otherwise each added round would add more.
                if (!done && i == 0 && pageCuts == PageCuts::Torn)
                    for (int page = 0; page < disk.pagesAtCut(); ++page)
                        cuts.push_back({n, page, false, {}});
                if (!done && i == 0 && pageCuts == PageCuts::Subsets)
                    for (std::vector<int>& kept : PageSubsets(disk.pagesAtCut()))
                        cuts.push_back({n, -1, true, std::move(kept)});
                // The run's file I/O is already uninstalled here, and check sees the disk only
                // after the cut.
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
