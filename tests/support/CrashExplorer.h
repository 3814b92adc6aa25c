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

// A script's kill: the process dies at this sync of its step; kLastSync: at
// the step's last, every write of it left unsynced; 0: never.
constexpr int kLastSync = -1;

// Runs steps 0..n-1 on the disk, step i dying at sync kills[i] (0: never),
// naming its points label(i). What fails in a step other than by its kill
// goes to wrong; syncs, when given, gets the points each step met. A last
// point follows the last step.
void runCrashSteps(CrashDisk& disk, const std::vector<int>& kills, const std::function<std::string(size_t)>& label,
                   const std::function<void(size_t)>& body, std::string& wrong, std::vector<int>* syncs = nullptr);

// The kill plans a script runs with, from the kills its table names and the
// syncs each step met in a run without kills: kLastSync becomes the step's
// last sync; a full run also tries each earlier sync of a killed step.
std::vector<std::vector<int>> crashKillPlans(const std::vector<int>& kills, const std::vector<int>& syncs, bool full);

// "" when attempt succeeds; else what failed, and whether a second attempt
// failed too (a failure for good).
std::string crashAttemptTwice(const std::string& what, const std::function<void()>& attempt);

// check: the state lies in the folder; "" when it holds, else what is wrong.
void exploreCrashStates(const std::vector<CrashPoint>& points, const std::filesystem::path& scratch,
                        const CrashBudget& budget, uint64_t seed,
                        const std::function<std::string(const CrashPoint&)>& check, CrashFigures& figures);

}  // namespace testing_support
