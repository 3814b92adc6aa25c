#pragma once
// Tries the states a crash may leave at each point a script met (CrashDisk):
// every state where a point has few, else the edge states and a fixed-seed
// sample. Each state is laid out in a scratch folder and handed to the
// script's check, which does what the next process would.
//
// The scripts are sequences: every one of up to three operations drawn
// from a test's alphabet (crashSequences).
//
// CI-sized by default (smaller under the sanitizers): every sequence of one
// operation and a fixed-seed sample of the longer ones; a point's states
// are all tried up to 256, the kills the sequences name only. The full run
// (every sequence, all states up to 4096 a point, every sync of a killed
// step as its kill):
//   REGISTER_CRASH_STATES=full ctest --test-dir build -R CrashStates
// A larger CI-sized sample: REGISTER_CRASH_SEQUENCES=<how many>.
// A run split over processes: REGISTER_CRASH_SHARD=<k>/<n> in each, k = 0..n-1.
// One sequence alone, by its name as the output shows it, to rebuild a state:
//   REGISTER_CRASH_SCRIPT="an update, then a truncation lower" ctest --test-dir build -R CrashStates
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
    size_t sequences;         // longer sequences a CI-sized run samples (a full run: all)
    size_t shard = 0, shards = 1;  // this process tries every shards-th sequence from shard
    size_t from = 0;               // and none before this one: a stopped run goes on where it was
    // Of a point's edge states, all old and all new and a fixed-seed sample
    // up to this many in all: for scripts whose every state costs a whole
    // process.
    size_t edges = SIZE_MAX;
    // A full run kills at every combination of its killed steps' syncs;
    // else at each sync of one killed step, the others at their chosen one,
    // and, when this is not 0, at this many of the syncs of a killed step
    // another step follows (a fixed-seed sample): for scripts whose every
    // state costs a whole process.
    bool killCombinations = true;
    int killsBeforeAnother = 0;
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

// Runs steps 0..n-1 on the disk, step i dying at sync kills[i] (0: never;
// after a step that died, a step may meet fewer syncs and live),
// naming its points label(i). What fails in a step other than by its kill
// goes to wrong; syncs, when given, gets the points each step met. A last
// point follows the last step. afterKill(i), when given, runs once step i
// died, on the disk revived: the next process meeting what it left.
void runCrashSteps(CrashDisk& disk, const std::vector<int>& kills, const std::function<std::string(size_t)>& label,
                   const std::function<void(size_t)>& body, std::string& wrong, std::vector<int>* syncs = nullptr,
                   const std::function<void(size_t)>& afterKill = {});

// The kill plans a script runs with, from the kills its table names and the
// syncs each step met in a run without kills: kLastSync becomes the step's
// last sync; a full run also tries each other sync of a killed step (in
// every combination, or one step at a time). The first plan is the chosen
// kills.
std::vector<std::vector<int>> crashKillPlans(const std::vector<int>& kills, const std::vector<int>& syncs,
                                             const CrashBudget& budget);

// "" when attempt succeeds; else what failed, and whether a second attempt
// failed too (a failure for good).
std::string crashAttemptTwice(const std::string& what, const std::function<void()>& attempt);

// A script: a table of steps, each naming the sync its process dies at
// (a member `kill`: kLastSync, n, or 0 for none).
template <class Step>
struct CrashScript {
    std::string name;
    std::vector<Step> steps;

    std::vector<int> Kills() const {
        std::vector<int> kills;
        for (const Step& s : steps)
            kills.push_back(s.kill);
        return kills;
    }
};

// The script of a sequence of letters, each with a `name` and a `step`:
// named "<first>, then <second>, then <third>".
template <class Letter>
auto crashScriptOf(const std::vector<Letter>& letters, const std::vector<int>& sequence) {
    CrashScript<decltype(Letter::step)> s;
    for (const int l : sequence) {
        s.name += (s.name.empty() ? "" : ", then ") + letters[size_t(l)].name;
        s.steps.push_back(letters[size_t(l)].step);
    }
    return s;
}

// The states a script went through, as a crash may find them: the last one
// a completed sync made durable, then each the script met since. Each
// change publishes the window anew, and the disk's context names it.
template <class State>
class CrashHistory {
public:
    explicit CrashHistory(CrashDisk& disk) : disk_(disk) {}

    void Start(State first) {
        states_ = {std::move(first)};
        committed_ = 0;
        Publish();
    }
    void Push(State next) {
        states_.push_back(std::move(next));
        Publish();
    }
    // The step's sync completed: its last state is durable. settle adjusts
    // that state first. Nothing when the process died in the step.
    void Commit(const std::function<void(State&)>& settle = {}) {
        if (disk_.dead())
            return;
        if (settle)
            settle(states_.back());
        committed_ = states_.size() - 1;
        Publish();
    }
    const State& Last() const { return states_.back(); }
    const State& BeforeLast() const { return states_[states_.size() - 2]; }
    std::vector<State> Window() const { return {states_.begin() + static_cast<long>(committed_), states_.end()}; }
    // By the context of a point.
    const std::vector<std::vector<State>>& Windows() const { return windows_; }

private:
    void Publish() {
        disk_.setContext(windows_.size());
        windows_.push_back(Window());
    }

    CrashDisk& disk_;
    std::vector<State> states_;
    size_t committed_ = 0;
    std::vector<std::vector<State>> windows_;
};

// One script in a fresh folder: a run without kills counts the syncs of
// its steps, then a run per kill plan (crashKillPlans), each run's points
// explored in a scratch folder (a plan's points up to where it parts from
// the first plan are the first plan's, tried once). run: runs the script
// on the disk in the folder with the plan, keeping what check needs,
// adding to wrong what the live processes met that they should not have,
// and to syncs (when given) each step's syncs. check: the next process on
// the state in the folder.
using CrashScriptRun = std::function<void(CrashDisk& disk, const std::filesystem::path& folder,
                                          const std::vector<int>& plan, std::string& wrong, std::vector<int>* syncs)>;
using CrashCheck = std::function<std::string(const CrashPoint& point, const std::filesystem::path& folder)>;
void exploreCrashScript(const std::vector<int>& kills, const CrashBudget& budget, uint64_t& seed,
                        const CrashScriptRun& run, const CrashCheck& check, CrashFigures& figures, std::string& wrong);

// The sequences a run tries, each a list of letters 0..letters-1: every one
// of up to `most` letters in a full run (shortest first); else every one
// letter alone and a fixed-seed sample of budget.sequences longer ones.
std::vector<std::vector<int>> crashSequences(int letters, int most, const CrashBudget& budget);

// A family of sequences that fails until the code it tries is mended, kept
// out of the verdict for the time being: its figures are printed, and a
// family that no longer fails says so, to be taken off the list.
struct CrashKnownOpen {
    std::string family;
    std::function<bool(const std::vector<int>& sequence)> matches;
};

// Tallies the sequences of one test, per known-open family and in all,
// and fails the test for each failing sequence no family holds.
class CrashSequenceTally {
public:
    CrashSequenceTally(std::string what, std::vector<CrashKnownOpen> open);
    // A sequence's figures, and what its live processes met (wrong).
    void Add(const std::vector<int>& sequence, const std::string& name, const CrashFigures& figures,
             const std::string& wrong);
    // Prints the figures; the verdict on the families.
    void Finish();

private:
    struct Family {
        long sequences = 0, failing = 0, tried = 0, failed = 0;
        std::string shortest;  // the shortest failing sequence, with its first failure
        size_t shortestLength = 0;
    };
    std::string what_;
    std::vector<CrashKnownOpen> open_;
    std::vector<Family> families_;  // per known-open family, then all others
};

// check: the state lies in the folder; "" when it holds, else what is wrong.
void exploreCrashStates(const std::vector<CrashPoint>& points, const std::filesystem::path& scratch,
                        const CrashBudget& budget, uint64_t seed,
                        const std::function<std::string(const CrashPoint&)>& check, CrashFigures& figures);

}  // namespace testing_support
