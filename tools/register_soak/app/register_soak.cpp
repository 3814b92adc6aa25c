// The soak: a premises' accounting year and the data folders of N
// registers, each register a process of its own (register_soak_register,
// beside this program) that stores its receipts and sends them up through
// the link. While they run, this program kills a random register every so
// often and starts it again at once, cuts the power of the whole shared
// disk (every process stops at one instant and the disk keeps only what was
// synced), takes the accounting folder away and brings it back, and fills
// the disk for a while. Once every register has sent everything, the
// independent checker reads the files and a table of what happened and what
// was found is printed. Exit 0 when nothing was found, 1 when something was,
// 3 when the registers did not finish in the time limit (nothing found in
// what they wrote so far).
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CRobaSet.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/recset/DataLocation.h"
#include "foundation/recset/PremisesRecord.h"
#include "platform/sys/shared_power_cut.h"
#include "platform/sys/utf.h"
#include "tools/demo_seed/builder/AcctBuilder.h"
#include "tools/register_soak/SoakCheck.h"
#include "tools/register_soak/SoakPlan.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The exit of a soak whose registers did not finish in its time limit.
constexpr int kTimedOutExit = 3;

// How a sweep breaks the marked step: --sweep-upload-kills, -cuts (power
// cuts of the shared disk) or -errors (failed calls, the process living on).
enum class Break { Kill, Cut, Fail };

struct SweepMode {
    Break how = Break::Kill;
    bool thenCut = false;           // --then-cut: the power goes once the script has run
    int failCalls = 1;              // --fail-calls: how many calls fail from the point on
    std::string failWith = "gone";  // --fail-with gone|full: as a lost share, or a full disk
};

struct Options {
    fs::path root;
    int registers = 8;
    int receipts = 300;
    int killEveryMs = 300;  // 0: no kills
    int cuts = 5;
    int shareLosses = 1;
    int fullDisks = 1;
    int holdMs = 1500;       // how long a share loss or a full disk lasts
    int limitSeconds = 1800;
    unsigned seed = 0;
    bool checkOnly = false;  // --check ROOT: only the check of a finished soak
    bool sweep = false;      // --sweep-upload-*: a sweep instead of the soak
    SweepMode mode;
    std::string script = "1:1 2:1:X 1:2 2:1";  // --script: the sweep's steps
    bool warmUp = false;     // --warm-up: no kills before every register holds a receipt
};

bool Parse(int argc, char** argv, Options& o) {
    o.seed = static_cast<unsigned>(Clock::now().time_since_epoch().count());
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        if (key == "--warm-up" || key == "--then-cut") {
            (key == "--warm-up" ? o.warmUp : o.mode.thenCut) = true;
            continue;
        }
        if (key == "--sweep-upload-kills" || key == "--sweep-upload-cuts" || key == "--sweep-upload-errors") {
            o.sweep = true;
            o.mode.how = key == "--sweep-upload-cuts" ? Break::Cut
                         : key == "--sweep-upload-errors" ? Break::Fail : Break::Kill;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const std::string value = argv[++i];
        if (key == "--root")
            o.root = value;
        else if (key == "--check") {
            o.root = value;
            o.checkOnly = true;
        }
        else if (key == "--registers")
            o.registers = std::stoi(value);
        else if (key == "--receipts")
            o.receipts = std::stoi(value);
        else if (key == "--kill-every-ms")
            o.killEveryMs = std::stoi(value);
        else if (key == "--cuts")
            o.cuts = std::stoi(value);
        else if (key == "--share-losses")
            o.shareLosses = std::stoi(value);
        else if (key == "--full-disks")
            o.fullDisks = std::stoi(value);
        else if (key == "--hold-ms")
            o.holdMs = std::stoi(value);
        else if (key == "--limit-s")
            o.limitSeconds = std::stoi(value);
        else if (key == "--script")
            o.script = value;
        else if (key == "--fail-calls")
            o.mode.failCalls = std::stoi(value);
        else if (key == "--fail-with" && (value == "gone" || value == "full"))
            o.mode.failWith = value;
        else if (key == "--seed")
            o.seed = static_cast<unsigned>(std::stoul(value));
        else
            return false;
    }
    return o.registers >= 1 && o.registers <= 8 && o.receipts >= 1 && o.receipts < 1000;
}

struct Paths {
    fs::path year, company, model, control, logs;
    std::map<int, fs::path> data;  // register -> its data folder
};

// The premises the registers post into: one tax rate, three articles in
// stock, a customer with a consumer card, payment entry 2 as the card's.
soak::World Seed(const Paths& p, int registers) {
    soak::World world;
    const std::u16string year = sys::fromUtf8(p.year.string());
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"register_soak", u"/H", sys::fromUtf8(p.data.at(1).string())});
    {
        CAcctDbContext context;
        context.SetDatabaseFolder(year);
        const int company = acct_build::AddCompany(year, {.name = "Soak d.o.o."});
        const int premises = acct_build::AddPremises(context, year, company, {.name = "Objekat 1"}, [&](OBJEKAT& o) {
            o.maxRegisterNumber = static_cast<int16_t>(registers + 1);
            o.cardPaymentEntry = soak::kCardEntry;
        });
        if (company != soak::kCompany || premises != soak::kPremises)
            throw std::runtime_error("the premises is not company 1, premises 1");
        const DataLocation location = DataLocation::FromFolder(year, company, premises);
        location.CreateFolder();
        context.SetCompanyAndPremises(company, premises);
        acct_build::AddTaxRate(location, {soak::kTaxLabel, soak::kTaxRate, 0, "PDV"});
        CRobaSet goods(location);
        const char* codes[] = {"1", "2", "3"};
        for (int a = 0; a < soak::kArticles; ++a)
            world.articles[a] = acct_build::AddArticle(
                goods, {.code = codes[a], .name = "Artikal", .tax = 1, .price = 10, .stock = soak::kInitialStock});
        world.customer = acct_build::AddPartner(acct_build::PartnerLocation(year, company),
                                                {.name = "Kupac", .code = "K1", .flags = 0x08});
    }
    MLib::ResetAppFolders();
    return world;
}

fs::path Beside(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

// The command line of register r's process.
std::vector<std::string> RegisterArgs(const Paths& p, const soak::World& w, int r, int receipts) {
    return {Beside("register_soak_register").string(), "--data", p.data.at(r).string(), "--accounting",
            p.year.string(), "--register", std::to_string(r), "--receipts", std::to_string(receipts), "--articles",
            std::to_string(w.articles[0]) + "," + std::to_string(w.articles[1]) + "," + std::to_string(w.articles[2]),
            "--customer", std::to_string(w.customer)};
}

// Starts a process without a shell, its output appended to log.
pid_t Spawn(std::vector<std::string> args, const fs::path& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

int ExitOf(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The record count in a record file's prefix; -1 when there is none.
int CountOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    int32_t n = -1;
    in.read(reinterpret_cast<char*>(&n), sizeof n);
    return in ? n : -1;
}

// How far register r got: receipts in its own file, receipts it sent.
struct Progress {
    int stored = -1, sent = -1;
};
Progress ProgressOf(const Paths& p, int r) {
    const std::string own = "TrRac" + std::string(r < 10 ? "0" : "") + std::to_string(r) + ".dat";
    return {CountOf(p.data.at(r) / own), CountOf(p.data.at(r) / "RepTo.dat")};
}

class Registers {
public:
    Registers(const Options& o, const Paths& p, const soak::World& w) : o_(o), p_(p), w_(w) {}

    void Start(int r) {
        std::vector<std::string> args = RegisterArgs(p_, w_, r, o_.receipts);
        for (const std::string& a : {std::string("--model"), p_.model.string(), std::string("--control"),
                                     p_.control.string()})
            args.push_back(a);
        const pid_t pid = Spawn(std::move(args), p_.logs / ("register" + std::to_string(r) + ".log"));
        running_[r] = pid;
        startedAt_[r] = ProgressOf(p_, r);
        ++starts;
    }

    // Reaps what ended by itself; a register that failed starts again.
    void Reap() {
        for (auto it = running_.begin(); it != running_.end();) {
            int status = 0;
            if (::waitpid(it->second, &status, WNOHANG) != it->second) {
                ++it;
                continue;
            }
            const int r = it->first;
            it = running_.erase(it);
            Ended(r, status);
        }
    }

    // SIGKILL of register r, started again at once.
    void Kill(int r) {
        const pid_t pid = running_.at(r);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        running_.erase(r);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++kills;
            Start(r);
        } else {
            Ended(r, status);  // it ended before the signal
        }
    }

    // Once the power is off: every register has stopped (the model's seam
    // ends each at its next call; one asleep between calls is killed).
    void StopAll() {
        const auto until = Clock::now() + std::chrono::seconds(2);
        while (!running_.empty() && Clock::now() < until) {
            for (auto it = running_.begin(); it != running_.end();) {
                int status = 0;
                if (::waitpid(it->second, &status, WNOHANG) == it->second) {
                    stopped_.push_back(it->first);
                    it = running_.erase(it);
                } else {
                    ++it;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const auto& [r, pid] : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            stopped_.push_back(r);
        }
        running_.clear();
    }
    void StartStopped() {
        for (int r : stopped_)
            Start(r);
        stopped_.clear();
    }
    void KillAll() {
        for (const auto& [r, pid] : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        running_.clear();
    }

    // The registers that stored or sent a receipt since their start: on a
    // slow machine one killed on a clock alone may never get past its start.
    std::vector<int> Progressed() const {
        std::vector<int> out;
        for (const auto& [r, pid] : running_) {
            const Progress now = ProgressOf(p_, r), then = startedAt_.at(r);
            if (now.stored > then.stored || now.sent > then.sent)
                out.push_back(r);
        }
        return out;
    }
    bool AllEnded() const { return running_.empty() && stopped_.empty(); }

    int starts = 0, kills = 0, failures = 0, done = 0, held = 0;

private:
    void Ended(int r, int status) {
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (code == 0) {
            ++done;
            return;
        }
        if (code == 3) {
            ++held;
            return;
        }
        ++failures;
        if (++failuresOf_[r] <= 200)
            Start(r);
    }

    const Options& o_;
    const Paths& p_;
    const soak::World& w_;
    std::map<int, pid_t> running_;
    std::map<int, Progress> startedAt_;
    std::vector<int> stopped_;
    std::map<int, int> failuresOf_;
};

// Receipts the registers have sent, from their "RepTo.dat".
int Sent(const Paths& p) {
    int sent = 0;
    for (const auto& [r, folder] : p.data) {
        std::ifstream in(folder / "RepTo.dat", std::ios::binary);
        int32_t n = 0;
        if (in.read(reinterpret_cast<char*>(&n), sizeof n))
            sent += n;
    }
    return sent;
}

void Row(const std::string& what, long long n) { std::printf("| %-34s | %10lld |\n", what.c_str(), n); }
void TableHead(const char* title) {
    std::printf("\n| %-34s | %10s |\n|%s|%s|\n", title, "count", std::string(36, '-').c_str(),
                std::string(12, '-').c_str());
}

Paths Layout(const fs::path& root, int registers) {
    Paths p;
    p.year = root / "vesbo" / std::to_string(soak::kYear);
    p.company = p.year / "001";
    p.model = root / "power";
    p.control = root / "control";
    p.logs = root / "logs";
    for (int r = 1; r <= registers; ++r)
        p.data[r] = root / ("kasa" + std::to_string(r)) / std::to_string(soak::kYear);
    return p;
}

// The folders, the premises and "world.txt" of a soak in root.
bool MakeWorld(const fs::path& root, const Paths& p, int registers, soak::World& world) {
    try {
        fs::create_directories(p.year);
        fs::create_directories(p.logs);
        for (const auto& [r, folder] : p.data)
            fs::create_directories(folder);
        world = Seed(p, registers);
        world.registers = registers;
        if (!soak::WriteWorld((root / "world.txt").string(), world))
            throw std::runtime_error("world.txt cannot be written");
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "register_soak: seeding failed: %s\n", e.what());
        return false;
    }
}

// What a run cut short by its time limit finds as well: receipts its
// registers had not sent yet, and the stock and totals those would move.
const std::set<std::string> kUnfinishedKinds = {"receipts lost", "receipts not sent", "receipts not posted",
                                                "stock mismatches", "customer total mismatches"};

// The checker's table; the number of faults found (of a run that did not
// finish, only those that no further sending could mend).
int Report(const Paths& p, const soak::World& world, bool table = true, bool finished = true) {
    const soak::Findings f = soak::Check({p.company, p.data, world});
    if (!table) {
        int faults = 0;
        for (const std::string& k : soak::kFaultKinds)
            faults += f.Count(k);
        for (const std::string& d : f.Details())
            std::printf("    %s\n", d.c_str());
        return faults;
    }
    TableHead("checked");
    for (const std::string& k : soak::kTallyKinds)
        Row(k, f.Count(k));
    int faults = 0;
    for (const std::string& k : soak::kFaultKinds) {
        const bool unfinished = !finished && kUnfinishedKinds.count(k);
        Row(unfinished ? k + " (unfinished)" : k, f.Count(k));
        faults += unfinished ? 0 : f.Count(k);
    }
    if (!f.Details().empty()) {
        std::printf("\nFirst cases of each:\n");
        for (const std::string& d : f.Details())
            std::printf("  %s\n", d.c_str());
    }
    return faults;
}

// Each register's own receipt file exists and counts a record.
bool EveryRegisterHoldsAReceipt(const Paths& p) {
    for (const auto& [r, folder] : p.data)
        if (ProgressOf(p, r).stored < 1)
            return false;
    return true;
}

// One step of a sweep's script: register r stores and sends its receipts
// up to "receipts", ended at change "end" (0: runs to its end; -1: the
// change the sweep moves) the sweep's way, or as "how" says.
enum class StepEnd { AsSwept, Kill, Cut };
struct Step {
    int r, receipts, end;
    StepEnd how = StepEnd::AsSwept;
};

// "r:receipts[:end]" steps apart by spaces or commas, end a number, X, or
// a number after "k" (a kill there) or "c" (the power of the disk goes).
std::optional<std::vector<Step>> ParseScript(const std::string& text) {
    std::vector<Step> steps;
    std::string item;
    std::istringstream in(text);
    while (std::getline(in, item, ' '))
        for (size_t at = 0; at < item.size();) {
            const size_t comma = std::min(item.find(',', at), item.size());
            const std::string one = item.substr(at, comma - at);
            at = comma + 1;
            Step s{0, 0, 0};
            char x = 0;
            if (std::sscanf(one.c_str(), "%d:%d:%d", &s.r, &s.receipts, &s.end) < 2 &&
                std::sscanf(one.c_str(), "%d:%d", &s.r, &s.receipts) < 2)
                return std::nullopt;
            if (std::sscanf(one.c_str(), "%*d:%*d:%c", &x) == 1 && (x == 'X' || x == 'x'))
                s.end = -1;
            if (x == 'c' || x == 'k') {
                if (std::sscanf(one.c_str(), "%*d:%*d:%*c%d", &s.end) != 1 || s.end < 1)
                    return std::nullopt;
                s.how = x == 'c' ? StepEnd::Cut : StepEnd::Kill;
            }
            if (s.r < 1 || s.r > 8 || s.receipts < 1)
                return std::nullopt;
            steps.push_back(s);
        }
    return steps;
}

// Runs the script once for each change n of the step marked X (once when
// no step is), on a fresh premises each time: the register of that step is
// killed before its nth file change (or, with cuts, the power of the whole
// shared disk goes at its nth change or sync, every process working on the
// power-cut model; or, with failures, calls on the accounting folder fail
// from its nth change or sync there on, the register living on to finish),
// the later steps run, and the checker reads the files (with --then-cut,
// after a cut of the power once the script has run: what a step trusted
// of a broken one's must have been made durable). The default
// script is the smallest shape in which a broken upload meets another
// register's: register 1 sends a receipt, register 2 breaks off, register 1
// sends another, register 2 starts again. A faulty point's folder is kept.
int Sweep(const fs::path& root, const std::vector<Step>& script, const SweepMode& mode) {
    const bool cuts = mode.how == Break::Cut, fails = mode.how == Break::Fail;
    const char* point = cuts ? "cut" : fails ? "failure" : "kill";
    int registers = 0;
    bool sweeping = false;  // a script without X runs once
    bool stepCuts = false;
    for (const Step& s : script) {
        registers = std::max(registers, s.r);
        sweeping |= s.end < 0;
        stepCuts |= s.how == StepEnd::Cut;
    }
    int points = 0, faulty = 0;
    for (int n = 1;; ++n) {
        const fs::path at = root / (point + std::to_string(n));
        const Paths p = Layout(at, registers);
        soak::World world;
        if (!MakeWorld(at, p, registers, world))
            return 2;
        std::optional<sys::SharedDisk> disk;
        if (cuts || stepCuts || mode.thenCut) {
            disk.emplace(p.model.string());
            std::vector<std::string> roots = {p.year.string()};
            for (const auto& [r, folder] : p.data)
                roots.push_back(folder.string());
            disk->arm(roots);
        }
        // The step's exit, 99 where it ended as told (a failing step that
        // finished reached its point; one that never met it reads as 0).
        auto run = [&](const Step& s, int end) {
            std::vector<std::string> args = RegisterArgs(p, world, s.r, s.receipts);
            if (disk) {
                args.push_back("--model");
                args.push_back(p.model.string());
            }
            const bool swept = s.how == StepEnd::AsSwept;
            const bool cut = swept ? cuts : s.how == StepEnd::Cut, fail = swept && fails;
            if (end) {
                args.push_back(cut ? "--cut-at" : fail ? "--fail-at" : "--die-at");
                args.push_back(std::to_string(end));
            }
            if (end && fail)
                for (const std::string& a : {std::string("--fail-calls"), std::to_string(mode.failCalls),
                                             std::string("--fail-with"), mode.failWith})
                    args.push_back(a);
            int code = ExitOf(Spawn(std::move(args), p.logs / ("register" + std::to_string(s.r) + ".log")));
            if (cut && code == sys::SharedPowerCutFileIo::kPowerGoneExit) {
                disk->cut();
                code = 99;  // ended where it was told to, as a kill
            }
            if (fail && end)
                code = code == 0 ? 99 : code == soak::kFailNotReached ? 0 : code;
            return code;
        };
        bool ok = true, reached = true;
        std::string left, exits;
        for (const Step& s : script) {
            const int end = s.end < 0 ? n : s.end;
            const int code = run(s, end);
            if (s.end < 0) {
                reached = code == 99;
                left = "headers " + std::to_string(CountOf(p.company / "TrRac01.dat")) + ", lines " +
                       std::to_string(CountOf(p.company / "TrRop01.dat"));
            }
            const bool asScripted = code == (end && (s.end > 0 || reached) ? 99 : 0);
            ok &= asScripted;
            if (!asScripted)
                exits += " register " + std::to_string(s.r) + " exited " + std::to_string(code) + ";";
        }
        if (mode.thenCut)
            disk->cut();
        ++points;
        if (sweeping)
            std::printf("%s at change %d (left %s)%s:\n", point, n, left.c_str(), reached ? "" : " (not reached)");
        else
            std::printf("the script ran:\n");
        const int faults = Report(p, world, false);
        if (!ok)
            std::printf("    a step ended otherwise than scripted:%s see %s\n", exits.c_str(), p.logs.c_str());
        if (faults || !ok)
            ++faulty;
        else
            fs::remove_all(at);
        std::fflush(stdout);
        if (!reached || !sweeping)
            break;
    }
    std::printf("\n%d %s points, %d with faults\n", sweeping ? points - 1 : points, point, faulty);
    return faulty ? 1 : 0;
}

// What the registers made under the year folder's path while the share was
// away: a remount hides it, so it is taken away before the share comes back.
// Folders are allowed (the link makes the company folder it copies from when
// missing); a file there is a write the back office never sees.
struct ShareStrays {
    long long folders = 0;
    long long files = 0;

    ShareStrays& operator+=(const ShareStrays& o) {
        folders += o.folders;
        files += o.files;
        return *this;
    }
};

ShareStrays ShareBack(const fs::path& year) {
    ShareStrays found;
    if (fs::exists(year)) {
        ++found.folders;
        for (const auto& e : fs::recursive_directory_iterator(year)) {
            if (e.is_directory()) {
                ++found.folders;
            } else {
                ++found.files;
                std::printf("written to the lost share: %s\n", e.path().c_str());
            }
        }
        fs::remove_all(year);
    }
    fs::rename(year.string() + ".away", year);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: register_soak [--root DIR] [--registers 1..8] [--receipts K] [--kill-every-ms MS] [--warm-up]\n"
                     "       [--cuts N] [--share-losses N] [--full-disks N] [--hold-ms MS] [--limit-s S] [--seed S]\n"
                     "       register_soak --check ROOT   (the check alone, of a soak kept in ROOT)\n"
                     "       register_soak --sweep-upload-kills|--sweep-upload-cuts|--sweep-upload-errors\n"
                     "                     [--script \"1:1 2:1:X 1:2 2:1\"] [--root DIR]\n"
                     "                     [--fail-calls K] [--fail-with gone|full]   (the errors' sweep)\n"
                     "                     [--then-cut]   (the power goes once the script has run)\n");
        return 2;
    }
    if (o.checkOnly) {
        soak::World world;
        if (!soak::ReadWorld((o.root / "world.txt").string(), world)) {
            std::fprintf(stderr, "register_soak: no world.txt in %s\n", o.root.c_str());
            return 2;
        }
        std::printf("register soak check of %s", o.root.c_str());
        return Report(Layout(o.root, world.registers), world) == 0 ? 0 : 1;
    }
    const bool ownRoot = o.root.empty();
    if (ownRoot) {
        // On tmpfs where there is one: the registers sync every file they
        // write, and the power-cut model copies each file at every sync.
        const char* tmp = std::getenv("TMPDIR");
        for (const std::string& base : {std::string("/dev/shm"), std::string(tmp ? tmp : "/tmp")}) {
            std::string pattern = base + "/register_soak.XXXXXX";
            if (::mkdtemp(pattern.data())) {
                o.root = pattern;
                break;
            }
        }
        if (o.root.empty()) {
            std::perror("mkdtemp");
            return 2;
        }
    }
    o.root = fs::absolute(o.root);
    if (o.sweep) {
        const auto script = ParseScript(o.script);
        if (!script) {
            std::fprintf(stderr, "register_soak: a script is steps \"r:receipts[:end]\", end a change, X,\n"
                                 "    or a change after k (a kill) or c (a power cut)\n");
            return 2;
        }
        return Sweep(o.root, *script, o.mode);
    }
    const Paths p = Layout(o.root, o.registers);
    soak::World world;
    if (!MakeWorld(o.root, p, o.registers, world))
        return 2;

    // The control page: [0] disk full, [1] share gone.
    {
        std::ofstream(p.control, std::ios::binary) << std::string(4096, '\0');
    }
    const int controlFd = ::open(p.control.c_str(), O_RDWR);
    auto* flags = static_cast<volatile int32_t*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, controlFd, 0));
    if (flags == MAP_FAILED) {
        std::perror("control");
        return 2;
    }

    sys::SharedDisk disk(p.model.string());
    std::vector<std::string> roots = {p.year.string()};
    for (const auto& [r, folder] : p.data)
        roots.push_back(folder.string());
    disk.arm(roots);

    std::mt19937 random(o.seed);
    Registers regs(o, p, world);
    const auto began = Clock::now();
    for (int r = 1; r <= o.registers; ++r)
        regs.Start(r);

    // The events, at shares of the receipts sent: cuts spread over the run,
    // the share loss and the full disk between them.
    struct Event {
        double at;
        char kind;  // 'c' cut, 's' share loss, 'f' full disk
    };
    std::vector<Event> events;
    for (int i = 0; i < o.cuts; ++i)
        events.push_back({(i + 1.0) / (o.cuts + 1), 'c'});
    for (int i = 0; i < o.shareLosses; ++i)
        events.push_back({(i + 0.6) / (o.shareLosses + 1), 's'});
    for (int i = 0; i < o.fullDisks; ++i)
        events.push_back({(i + 0.4) / (o.fullDisks + 1), 'f'});
    std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.at < b.at; });
    size_t nextEvent = 0;
    int cuts = 0, shareLosses = 0, fullDisks = 0;
    ShareStrays strays;
    long long heldMs = 0;
    const double total = double(o.registers) * o.receipts;
    std::uniform_int_distribution<int> jitter(o.killEveryMs / 2, o.killEveryMs * 3 / 2 + 1);
    auto nextKill = Clock::now() + std::chrono::milliseconds(o.killEveryMs ? jitter(random) : 0);
    Clock::time_point holdUntil{};
    char holding = 0;
    bool timedOut = false;

    while (!regs.AllEnded()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        regs.Reap();
        const auto now = Clock::now();
        if (now - began > std::chrono::seconds(o.limitSeconds)) {
            timedOut = true;
            break;
        }
        if (holding && now >= holdUntil) {
            if (holding == 's') {
                strays += ShareBack(p.year);
                flags[1] = 0;
            } else {
                flags[0] = 0;
            }
            heldMs += std::chrono::duration_cast<std::chrono::milliseconds>(now - holdUntil).count() + o.holdMs;
            holding = 0;
        }
        if (o.killEveryMs && now >= nextKill && (!o.warmUp || EveryRegisterHoldsAReceipt(p))) {
            const auto running = regs.Progressed();
            if (!running.empty())
                regs.Kill(running[std::uniform_int_distribution<size_t>(0, running.size() - 1)(random)]);
            nextKill = now + std::chrono::milliseconds(jitter(random));
        }
        if (nextEvent < events.size() && !holding && Sent(p) >= events[nextEvent].at * total) {
            const char kind = events[nextEvent++].kind;
            if (kind == 'c') {
                disk.powerOff();
                regs.StopAll();
                disk.cut();
                ++cuts;
                regs.StartStopped();
            } else if (kind == 's') {
                flags[1] = 1;
                fs::rename(p.year, p.year.string() + ".away");
                holding = 's';
                holdUntil = now + std::chrono::milliseconds(o.holdMs);
                ++shareLosses;
            } else {
                flags[0] = 1;
                holding = 'f';
                holdUntil = now + std::chrono::milliseconds(o.holdMs);
                ++fullDisks;
            }
        }
    }
    if (holding == 's') {
        strays += ShareBack(p.year);
        flags[1] = 0;
    }
    flags[0] = 0;
    regs.KillAll();
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::printf("register soak: %d registers x %d receipts, seed %u, data in %s\n", o.registers, o.receipts, o.seed,
                o.root.c_str());
    TableHead("run");
    Row("seconds", static_cast<long long>(seconds));
    Row("register starts", regs.starts);
    Row("kills (SIGKILL)", regs.kills);
    Row("power cuts", cuts);
    Row("share losses", shareLosses);
    Row("full-disk stalls", fullDisks);
    Row("share gone / disk full ms", heldMs);
    Row("folders made on the lost share", strays.folders);
    Row("files written to the lost share", strays.files);
    Row("register failures (restarted)", regs.failures);
    Row("registers done", regs.done);
    Row("registers held by a receipt", regs.held);
    Row("timed out", timedOut ? 1 : 0);
    const int faults = Report(p, world, true, !timedOut);
    const bool clean = faults == 0 && strays.files == 0 && !timedOut && regs.held == 0 && regs.done == o.registers;
    // A run that ran out of time says how far each register got: what they
    // had not sent yet is not lost, and the machine was too slow to tell.
    if (timedOut && faults == 0 && strays.files == 0) {
        std::printf("\nTIMED OUT after %d s, nothing found in what the registers wrote:\n", o.limitSeconds);
        for (int r = 1; r <= o.registers; ++r) {
            const Progress got = ProgressOf(p, r);
            std::printf("  register %d stored %d, sent %d of %d receipts\n", r, std::max(got.stored, 0),
                        std::max(got.sent, 0), o.receipts);
        }
        return kTimedOutExit;
    }
    std::printf("\n%s\n", clean ? "CLEAN" : "FAULTS FOUND");
    // A clean run's data is of no further use; a faulty one's is kept.
    if (clean && ownRoot)
        fs::remove_all(o.root);
    return clean ? 0 : 1;
}
