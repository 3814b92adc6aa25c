/*
 * Runs a script of file operations on a CrashDisk, kills it at chosen syncs and checks the folders
 * a crash could leave. exploreCrashScript() first runs the script unkilled to count the syncs of
 * its steps, turns the counts into kill plans, runs the script again for each plan and hands the
 * points to exploreCrashStates(), which builds states in a scratch folder and calls the check.
 * runCrashSteps() is a step loop such a script can use. crashSequences() supplies sequences to
 * test, and CrashSequenceTally turns their figures into test results.
 */
#include "tests/support/CrashExplorer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

#include "platform/sys/file_io.h"
#include "platform/sys/prompts.h"
#include "tests/support/TempDir.h"

namespace testing_support {
namespace {

// The next process's syncs: its state is thrown away after the check, so
// they need not wait for the real disk.
class NoSyncs final : public sys::FileIoWrapper {
public:
    using FileIoWrapper::FileIoWrapper;
    int sync(int) override { return 0; }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        errors.assign(fds.size(), 0);
        return 0;
    }
    int syncFolder(const std::string&) override { return 0; }
};

// One line, and not a page of it: the project's error texts hold line
// breaks, and an index check lists every entry it finds wrong.
std::string OneLine(std::string text) {
    constexpr size_t kMost = 600;
    for (char& c : text)
        if (c == '\n')
            c = ' ';
    return text.size() > kMost ? text.substr(0, kMost) + "..." : text;
}

}  // namespace

CrashBudget crashBudget() {
    const char* run = std::getenv("REGISTER_CRASH_STATES");
#ifdef REGISTER_SANITIZED
    CrashBudget budget{64, 24, false, 24};
#else
    CrashBudget budget{256, 96, false, 80};
#endif
    // This assignment replaces the whole budget, so the variables read below have to come after it
    // to take effect.
    if (run && std::string_view(run) == "full")
        budget = {4096, 512, true, 0};
    if (const char* shard = std::getenv("REGISTER_CRASH_SHARD")) {
        unsigned k = 0, n = 1;
        // "2/8" is taken; "8/8", "0/0" and "3" leave the shard as it was. k < n also rules out n =
        // 0, with which the loop in crashSequences() would step by nothing and not end.
        if (std::sscanf(shard, "%u/%u", &k, &n) == 2 && k < n) {
            budget.shard = k;
            budget.shards = n;
        }
    }
    if (const char* n = std::getenv("REGISTER_CRASH_SEQUENCES"))
        budget.sequences = std::strtoul(n, nullptr, 10);
    if (const char* from = std::getenv("REGISTER_CRASH_FROM"))
        budget.from = std::strtoul(from, nullptr, 10);
    // One sequence by name: whichever it is, the sample must hold it.
    if (std::getenv("REGISTER_CRASH_SCRIPT"))
        budget.sequences = SIZE_MAX;
    return budget;
}

// failed may exceed the number of lines that follow, as exploreCrashStates() keeps the text of the
// first three failures.
std::string CrashFigures::Text() const {
    std::string out = std::to_string(points) + " points, " + std::to_string(tried) + " states tried, " +
                      std::to_string(failed) + " failed";
    for (const std::string& f : failures)
        out += "\n  " + f;
    return out;
}

// An empty result means the first attempt worked. Success at the second is still reported, and the
// wording tells a passing failure from a lasting one. Exceptions not derived from std::exception
// go through.
std::string crashAttemptTwice(const std::string& what, const std::function<void()>& attempt) {
    try {
        attempt();
        return "";
    } catch (const std::exception& e) {
        const std::string first = what + " failed: " + e.what();
        try {
            attempt();
            return first + " (a second attempt did not)";
        } catch (const std::exception& again) {
            return first + " (for good: again " + again.what() + ")";
        }
    }
}

void runCrashSteps(CrashDisk& disk, const std::vector<int>& kills, const std::function<std::string(size_t)>& label,
                   const std::function<void(size_t)>& body, std::string& wrong, std::vector<int>* syncs,
                   const std::function<void(size_t)>& afterKill) {
    bool anyDied = false;
    for (size_t i = 0; i < kills.size(); ++i) {
        const std::string name = label(i) + (kills[i] ? ", killed at sync " + std::to_string(kills[i]) : "");
        disk.beginStep();
        disk.setStep(name);
        // Comes after setStep(), which clears a pending kill and restarts the sync count, so
        // kills[i] counts from this step's start.
        disk.killAtSync(kills[i]);
        const size_t before = disk.points().size();
        try {
            body(i);
        } catch (const std::exception& e) {
            // An exception after the kill is expected, since the dead disk answers with EIO; one
            // from a live disk is reported.
            if (!disk.dead())
                wrong += name + " failed: " + OneLine(e.what()) + "\n";
        }
        // Counts the points the body met; they equal its syncs provided the body calls no point()
        // itself.
        if (syncs)
            syncs->push_back(static_cast<int>(disk.points().size() - before));
        const bool died = disk.dead();
        // A step's syncs were counted in a run where no step died: after a
        // death the step may meet fewer, and then lives on.
        if (kills[i] && !died && !anyDied)
            wrong += name + ": no sync " + std::to_string(kills[i]) + " came\n";
        anyDied |= died;
        disk.revive();
        if (died && afterKill) {
            // Recovery gets its own label and sync count. Its points stay within step i for
            // stepStarts(), because beginStep() is not called again.
            const std::string next = name + ", then the next process";
            disk.setStep(next);
            try {
                afterKill(i);
            } catch (const std::exception& e) {
                wrong += next + " failed: " + OneLine(e.what()) + "\n";
            }
        }
    }
    disk.setStep("");
    disk.point("after the script");
}

std::vector<std::vector<int>> crashKillPlans(const std::vector<int>& kills, const std::vector<int>& syncs,
                                             const CrashBudget& budget) {
    // Per step: the chosen kill, and in a full run each other sync of it.
    std::vector<int> chosen;
    std::vector<std::vector<int>> others(kills.size());
    std::mt19937_64 rng(56);
    for (size_t i = 0; i < kills.size(); ++i) {
        chosen.push_back(kills[i] == kLastSync ? syncs[i] : kills[i]);
        for (int k = 1; budget.full && kills[i] != 0 && k <= syncs[i]; ++k)
            if (k != chosen[i])
                others[i].push_back(k);
        // Thins the kills of steps that have another after them; the last step keeps its full
        // list. Sorting afterwards puts the surviving kills back in sync order.
        const size_t most = static_cast<size_t>(budget.killsBeforeAnother);
        if (!budget.killCombinations && most > 0 && i + 1 < kills.size() && others[i].size() > most) {
            std::shuffle(others[i].begin(), others[i].end(), rng);
            others[i].resize(most);
            std::sort(others[i].begin(), others[i].end());
        }
    }
    // The chosen plan goes first, because exploreCrashScript() compares the others with
    // plans.front(). In a full run with kills {2, kLastSync} and syncs {3, 4}, chosen is {2, 4}
    // and the others are {1, 3} and {1, 2, 3}: with no thinning, changing one step at a time gives
    // 1 + 2 + 3 = 6 plans, combining them 3 * 4 = 12.
    std::vector<std::vector<int>> plans = {chosen};
    for (size_t i = 0; i < kills.size(); ++i) {
        if (!budget.killCombinations) {
            for (const int k : others[i]) {
                plans.push_back(chosen);
                plans.back()[i] = k;
            }
            continue;
        }
        const size_t before = plans.size();
        for (size_t p = 0; p < before; ++p)
            for (const int k : others[i]) {
                plans.push_back(plans[p]);
                plans.back()[i] = k;
            }
    }
    return plans;
}

std::vector<std::vector<int>> crashSequences(int letters, int most, const CrashBudget& budget) {
    // A layer holds the sequences of one length and is extended by each letter to give the next.
    // Two letters up to length 2 give {0}, {1}, {0,0}, {0,1}, {1,0}, {1,1}.
    std::vector<std::vector<int>> all, layer = {{}};
    for (int length = 1; length <= most; ++length) {
        std::vector<std::vector<int>> next;
        for (const auto& s : layer)
            for (int l = 0; l < letters; ++l) {
                next.push_back(s);
                next.back().push_back(l);
            }
        all.insert(all.end(), next.begin(), next.end());
        layer = std::move(next);
    }
    // budget.from is compared with the position in the undivided list: shard 1 of 3 with from = 4
    // takes positions 4, 7, 10 and so on. A position thus means the same sequence however the list
    // is divided.
    const auto shard = [&](std::vector<std::vector<int>> list) {
        std::vector<std::vector<int>> mine;
        for (size_t i = budget.shard; i < list.size(); i += budget.shards)
            if (i >= budget.from)
                mine.push_back(std::move(list[i]));
        return mine;
    };
    if (budget.full)
        return shard(std::move(all));
    std::vector<std::vector<int>> ones, longer;
    for (auto& s : all)
        (s.size() == 1 ? ones : longer).push_back(std::move(s));
    // The seed is fixed so that processes running different shards draw the same sample and divide
    // it without overlap. The cut comes before the sort by length; the other way round would keep
    // just the shortest sequences.
    std::mt19937_64 rng(56);
    std::shuffle(longer.begin(), longer.end(), rng);
    longer.resize(std::min(longer.size(), budget.sequences));
    std::stable_sort(longer.begin(), longer.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
    ones.insert(ones.end(), longer.begin(), longer.end());
    return shard(std::move(ones));
}

// families_ has one slot more than open_; the last takes sequences that no known family matches.
// Its size comes from the member open_, which therefore has to be declared before families_.
CrashSequenceTally::CrashSequenceTally(std::string what, std::vector<CrashKnownOpen> open)
    : what_(std::move(what)), open_(std::move(open)), families_(open_.size() + 1) {}

void CrashSequenceTally::Add(const std::vector<int>& sequence, const std::string& name, const CrashFigures& figures,
                             const std::string& wrong) {
    size_t f = 0;
    while (f < open_.size() && !open_[f].matches(sequence))
        ++f;
    Family& family = families_[f];
    ++family.sequences;
    family.tried += figures.tried;
    family.failed += figures.failed;
    std::printf("[%s] %s: %ld points, %ld states tried, %ld failed%s\n", what_.c_str(), name.c_str(), figures.points,
                figures.tried, figures.failed, wrong.empty() ? "" : ", live processes met faults");
    std::fflush(stdout);  // a long run shows how far it got
    const bool failing = figures.failed > 0 || !wrong.empty();
    if (failing) {
        ++family.failing;
        if (family.shortest.empty() || sequence.size() < family.shortestLength) {
            family.shortestLength = sequence.size();
            family.shortest = name + ": " + (figures.failures.empty() ? OneLine(wrong) : figures.failures.front());
        }
    }
    // Known open families are counted and do not fail the test. For the others, a sequence that
    // tried no state fails as well, since it would otherwise pass without having checked anything.
    if (f < open_.size())
        return;
    EXPECT_EQ(figures.failed, 0) << name << ": " << figures.Text();
    EXPECT_EQ(wrong, "") << name;
    EXPECT_GT(figures.tried, 0) << name;
}

void CrashSequenceTally::Finish() {
    const auto line = [&](const std::string& family, const Family& f) {
        std::printf("[%s] %s: %ld sequences, %ld failing; %ld states tried, %ld failed\n", what_.c_str(),
                    family.c_str(), f.sequences, f.failing, f.tried, f.failed);
        if (!f.shortest.empty())
            std::printf("[%s]   shortest failing: %s\n", what_.c_str(), f.shortest.c_str());
    };
    line("all others", families_.back());
    for (size_t f = 0; f < open_.size(); ++f) {
        line("known open, " + open_[f].family, families_[f]);
        // A family with no sequence in this run shows nothing either way, so the hint needs at
        // least one that ran.
        if (families_[f].sequences > 0 && families_[f].failing == 0)
            std::printf("[%s]   known open, %s: no sequence of it failed in this run: once none fails in a full run, take it off the list\n", what_.c_str(),
                        open_[f].family.c_str());
    }
}

void exploreCrashStates(const std::vector<CrashPoint>& points, const std::filesystem::path& scratch,
                        const CrashBudget& budget, uint64_t seed,
                        const std::function<std::string(const CrashPoint&)>& check, CrashFigures& figures) {
    constexpr size_t kFailuresKept = 3;
    std::mt19937_64 rng(seed);
    // Wraps whatever is current at this moment, so the CrashDisk's scope has to end before this
    // call; exploreCrashScript() closes that block first.
    NoSyncs io(sys::currentFileIo());
    sys::ScopedFileIo scope(io);
    for (const CrashPoint& point : points) {
        ++figures.points;
        const CrashStates states(point);
        const auto one = [&](const CrashStates::Choice& c) {
            states.materialise(c, scratch);
            ++figures.tried;
            const std::string wrong = check(point);
            if (wrong.empty())
                return;
            if (++figures.failed, figures.failures.size() < kFailuresKept)
                figures.failures.push_back(point.label + ": " + states.describe(c) + ": " + OneLine(wrong));
        };
        if (states.size() <= budget.everyStateUpTo) {
            for (uint64_t i = 0; i < states.size(); ++i)
                one(states.at(i));
            continue;
        }
        std::vector<CrashStates::Choice> edges = states.edges();
        if (edges.size() > budget.edges) {
            // All old and all new lead each half of the list.
            const size_t half = edges.size() / 2;
            // Set apart so that the shuffle cannot drop them; with 16 edges they are at 0 and 8.
            std::vector<CrashStates::Choice> kept = {edges[0], edges[half]}, rest;
            for (size_t i = 0; i < edges.size(); ++i)
                if (i != 0 && i != half)
                    rest.push_back(edges[i]);
            std::shuffle(rest.begin(), rest.end(), rng);
            for (size_t i = 0; i < rest.size() && kept.size() < budget.edges; ++i)
                kept.push_back(rest[i]);
            edges = std::move(kept);
        }
        for (const CrashStates::Choice& c : edges)
            one(c);
        for (int i = 0; i < budget.samples; ++i)
            one(states.random(rng));
    }
}

void exploreCrashScript(const std::vector<int>& kills, const CrashBudget& budget, uint64_t& seed,
                        const CrashScriptRun& run, const CrashCheck& check, CrashFigures& figures, std::string& wrong) {
    // A journal a state leaves torn or stale is set aside with a line in the
    // log: the states judge what the files hold, not the log.
    sys::ScopedNoticeLogger quiet([](const std::u16string&) {});
    TempDir dir;
    const std::filesystem::path live = dir.path() / "live", scratch = dir.path() / "state";
    std::filesystem::create_directories(live);
    std::filesystem::create_directories(scratch);
    std::vector<int> syncs;
    {
        // Nothing here empties the live folder between runs, so run has to set up its own start
        // state.
        CrashDisk disk(sys::currentFileIo(), live);
        sys::ScopedFileIo scope(disk);
        std::string ignored;  // the plans' runs report it
        run(disk, live, std::vector<int>(kills.size(), 0), ignored, &syncs);
    }
    const std::vector<std::vector<int>> plans = crashKillPlans(kills, syncs, budget);
    for (const std::vector<int>& plan : plans) {
        std::vector<CrashPoint> points;
        {
            CrashDisk disk(sys::currentFileIo(), live);
            sys::ScopedFileIo scope(disk);
            run(disk, live, plan, wrong, nullptr);
            points = disk.points();
            // Up to the first step killed elsewhere than in the first plan, and
            // within it up to the earlier of the two kills, the run was the
            // first plan's.
            const std::vector<int>& first = plans.front();
            size_t i = 0;
            while (i < plan.size() && plan[i] == first[i])
                ++i;
            if (&plan != &first && i < plan.size() && i < disk.stepStarts().size()) {
                // With a first plan {2, 4} and this one {2, 1}, i is 1; if that step starts at
                // point 3, same is 3 + 1 = 4. The point of the earlier kill is dropped as well,
                // because it was recorded before the kill and is the same in both runs.
                const size_t same = disk.stepStarts()[i] + static_cast<size_t>(std::min(plan[i], first[i]));
                points.erase(points.begin(), points.begin() + static_cast<long>(std::min(same, points.size())));
            }
        }
        // A point after a kill names it: the kill plan rebuilds the run.
        std::string kills;
        for (size_t i = 0; i < plan.size(); ++i)
            if (plan[i])
                kills += "step " + std::to_string(i + 1) + " killed at sync " + std::to_string(plan[i]) + "; ";
        for (CrashPoint& p : points)
            p.label = kills + p.label;
        // The caller's seed moves on with each plan, so repeating the random samples takes the
        // same starting seed and the same order of calls.
        exploreCrashStates(points, scratch, budget, seed++, [&](const CrashPoint& p) { return check(p, scratch); },
                           figures);
    }
}

}  // namespace testing_support
