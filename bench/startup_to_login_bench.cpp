// Process start to the login window: the built register ("trob /H <data>"
// with TROB_EXIT_AT_LOGIN=1, which ends where the login dialog opens) on
// the seeder's demo data grown to 10,000 goods with a 14-day "Log.txt",
// against the processor simulator (local role) in this process, warm: one
// untimed run first, so the link's copy of the goods is done and the files
// are cached.
// Peer in the same run: a bare Qt Widgets program (startup_to_login_peer)
// making the processor calls the register made in the warm run, replayed
// with plain cpprestsdk, then showing a dialog. Both run offscreen.
// Goal: BM_RegisterToLogin within 1.5 times BM_BarePeer. Run by hand:
//   build/bench/startup_to_login_bench
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CRobaSet.h"
#include "foundation/mlib/AppFolders.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"
#include "tools/demo_seed/DemoSeed.h"
#include "tools/demo_seed/builder/AcctBuilder.h"
#include "tools/processor_sim/SimServer.h"

extern char** environ;

namespace {

constexpr int kGoods = 10'000;
constexpr int kLogDays = 14, kLogLinesPerDay = 200;

// The seeder's goods plus numbered ones up to kGoods, through the same builder.
void GrowGoods(const std::filesystem::path& accountingYear, const std::filesystem::path& data) {
    const std::u16string year = sys::fromUtf8(accountingYear.string());
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"bench", u"/H", sys::fromUtf8(data.string())});
    {
        CAcctDbContext context;
        context.SetDatabaseFolder(year);
        CRobaSet goods(DataLocation::FromFolder(year, 1, 1));
        const int have = goods.Main().GetRecordCount();
        for (int i = have; i < kGoods; ++i) {
            char code[16], name[32];
            std::snprintf(code, sizeof code, "861%010d", i);
            std::snprintf(name, sizeof name, "Artikal %05d", i);
            acct_build::AddArticle(goods, {.code = code, .name = name, .tax = 1 + i % 3,
                                           .price = 10.0 + i % 997, .stock = 100});
        }
    }
    MLib::ResetAppFolders();
}

// 14 days of logged messages, as the message list writes them.
void WriteLog(const std::filesystem::path& data) {
    std::u16string text = u"\uFEFF";
    const time_t now = time(nullptr);
    for (int day = kLogDays - 1; day >= 0; --day)
        for (int i = 0; i < kLogLinesPerDay; ++i) {
            const time_t t = now - day * 86400 - (kLogLinesPerDay - i) * 60;
            tm local{};
            localtime_r(&t, &local);
            char line[120];
            std::strftime(line, sizeof line, "%d.%m.%y %H:%M  ", &local);
            text += sys::fromUtf8(line) + u"Greška: Nije uspela veza sa PFR-om.\r\n";
        }
    std::ofstream out(data / "Log.txt", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
}

// Runs a program with extra environment, its output dropped; its status.
int Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);  // the first of a name wins
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0)
        throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

struct Setup {
    Setup() {
        sim.Start();
        demo.root = dir.path() / "demo";
        demo.year = demo_seed::CurrentYear();
        demo.localPort = sim.Port();
        if (!demo_seed::SeedDemo(demo))
            throw std::runtime_error("seeding failed");
        data = demo_seed::DemoDataFolder(demo);
        GrowGoods(demo.root / "vesbo" / std::to_string(demo.year), data);
        WriteLog(data);
        std::filesystem::create_directories(dir.path() / "run");
        std::filesystem::permissions(dir.path() / "run", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        env = {"TROB_EXIT_AT_LOGIN=1", "QT_QPA_PLATFORM=offscreen", "TZ=Europe/Belgrade",
               "XDG_RUNTIME_DIR=" + (dir.path() / "run").string(),
               "XDG_CONFIG_HOME=" + (dir.path() / "config").string()};
        // Warm: the link copies the goods, and the calls of a start are recorded.
        if (Register() != 0 || Register() != 0)
            throw std::runtime_error("the register did not reach the login");
        sim.ClearRequests();
        if (Register() != 0)
            throw std::runtime_error("the register did not reach the login");
        std::ofstream out(calls);
        for (const processor_sim::CapturedRequest& r : sim.Requests()) {
            std::string body = r.body;
            for (char& c : body)
                if (c == '\n' || c == '\r' || c == '\t')
                    c = ' ';
            out << r.method << '\t' << r.target << '\t' << body << '\n';
            ++callCount;
        }
    }
    int Register() { return Run({TROB_PATH, "/H", data.string()}, env); }
    int Peer() { return Run({PEER_PATH, sim.BaseUrl(), calls.string()}, env); }

    testing_support::TempDir dir;
    processor_sim::SimServer sim{{}};
    demo_seed::DemoRoot demo;
    std::filesystem::path data;
    std::filesystem::path calls = dir.path() / "calls.txt";
    std::vector<std::string> env;
    int callCount = 0;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_RegisterToLogin(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state)
        if (s.Register() != 0)
            state.SkipWithError("the register did not reach the login");
    state.counters["processor_calls"] = s.callCount;
}
BENCHMARK(BM_RegisterToLogin)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_BarePeer(benchmark::State& state) {
    Setup& s = TheSetup();
    for (auto _ : state)
        if (s.Peer() != 0)
            state.SkipWithError("the peer failed");
    state.counters["processor_calls"] = s.callCount;
}
BENCHMARK(BM_BarePeer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
