#pragma once
// Tries the states a crash may leave at each point a script met (CrashDisk):
// every state where a point has few, else the edge states and a fixed-seed
// sample. Each state is laid out in a scratch folder and handed to the
// script's check, which does what the next process would.
//
// CI-sized by default (smaller under the sanitizers); the full run is
//   REGISTER_CRASH_STATES=full ctest -R CrashStates
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/CrashDisk.h"

namespace testing_support {

struct CrashBudget {
    uint64_t everyStateUpTo;  // a point with this many states or fewer tries them all
    int samples;              // else its edge states and this many drawn at random
    bool full;                // the full run: kills at every sync, not only the chosen one
};
CrashBudget crashBudget();

struct CrashFigures {
    long points = 0, tried = 0, failed = 0;
    std::vector<std::string> failures;  // the first few: point, state, what is wrong

    std::string Text() const;
};

// check: the state lies in the folder; "" when it holds, else what is wrong.
void exploreCrashStates(const std::vector<CrashPoint>& points, const std::filesystem::path& scratch,
                        const CrashBudget& budget, uint64_t seed,
                        const std::function<std::string(const CrashPoint&)>& check, CrashFigures& figures);

}  // namespace testing_support
