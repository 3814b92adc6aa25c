// Two registers adding companies, then premises, to one database at once,
// and posting receipts into one premises' goods turnover.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "accounting_db/Companies.h"
#include "accounting_db/Premises.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/TempDir.h"

// Passed to posix_spawn so that the peers inherit this process's environment.
extern char** environ;

namespace {

// Starts the peer with its output in a file; the pid.
pid_t Start(const std::vector<std::string>& args, const std::string& output) {
    std::vector<char*> argv;
    std::string path = ACCT_PEER_PATH;
    argv.push_back(path.data());
    // argv needs writable char pointers, so the arguments are copied. The copy is complete before
    // any pointer into it is taken, and it outlives the spawn call.
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is the peer's standard output. O_TRUNC lets a test reuse the same file for a
    // second round without reading the first round's numbers again.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int r = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // EXPECT is used because the ASSERT macros return without a value and cannot appear in a
    // function that returns a pid.
    EXPECT_EQ(r, 0);
    return pid;
}

void Wait(pid_t pid) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WEXITSTATUS has a meaning only after a normal exit, so a peer killed by a signal has to stop
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

std::vector<int> Numbers(const std::string& file) {
    std::ifstream in(file);
    std::vector<int> v;
    // Reading ends at the end of the file or at the first text that is not a number; a file that
    // cannot be opened gives an empty vector.
    for (int n; in >> n;)
        v.push_back(n);
    return v;
}

// Both peers' numbers must be distinct and cover 1..total.
void ExpectDistinct(const std::vector<int>& a, const std::vector<int>& b, int total) {
    std::set<int> all(a.begin(), a.end());
    all.insert(b.begin(), b.end());
    // The four checks work together. For a total of 50, the sizes show that 50 numbers came back
    // and none twice; with 1 the smallest and 50 the largest, no gap can remain.
    EXPECT_EQ(a.size() + b.size(), size_t(total));
    EXPECT_EQ(all.size(), size_t(total));
    EXPECT_EQ(*all.begin(), 1);
    EXPECT_EQ(*all.rbegin(), total);
}

TEST(AddConcurrently, TwoRegistersGetDistinctNumbersAndTheHeaderCountsThemAll) {
    testing_support::TempDir dir;
    const std::string year = (dir.path() / "2024").string();
    std::filesystem::create_directories(year);
    const MLib::MPath folder(sys::fromUtf8(year));
    constexpr int kEach = 25;

    const std::string outA = (dir.path() / "a.txt").string(), outB = (dir.path() / "b.txt").string();
    pid_t a = Start({"companies", year, std::to_string(kEach)}, outA);
    // The second peer starts before the first is waited for; waiting in between would run them one
    // after the other and test no contention.
    pid_t b = Start({"companies", year, std::to_string(kEach)}, outB);
    Wait(a);
    Wait(b);
    ExpectDistinct(Numbers(outA), Numbers(outB), 2 * kEach);
    {
        CPredMnp companies(folder);
        EXPECT_EQ(companies.GetRecordCount(), 2 * kEach);
        // An update of the header lost between the two peers would leave this below 50 even if all
        // 50 records were written.
        EXPECT_EQ(companies.GetHeaderCounter(), 2 * kEach);
    }

    // The "1" is the company, whose premises are numbered from 1 again, independently of the 50
    // companies above.
    a = Start({"premises", year, "1", std::to_string(kEach)}, outA);
    b = Start({"premises", year, "1", std::to_string(kEach)}, outB);
    Wait(a);
    Wait(b);
    ExpectDistinct(Numbers(outA), Numbers(outB), 2 * kEach);
    CObjMnp premises(folder, 1);
    EXPECT_EQ(premises.GetRecordCount(), 2 * kEach);
    EXPECT_EQ(premises.GetHeaderCounter(), 2 * kEach);
}

TEST(AddConcurrently, TwoRegistersPostingIntoOnePremisesTakeDistinctTurnoverNumbers) {
    testing_support::GoodsYear year;
    // A setting of the whole process, put back to 0 at the end of the test.
    QuantityDecimals = 3;
    CRobaSet goods(year.location);
    const int apple = testing_support::AddArticle(goods, {"A1", "Jabuka", "kom", 1, 10, 100});
    const int pear = testing_support::AddArticle(goods, {"K1", "Kruska", "kom", 1, 5, 50});
    const int plum = testing_support::AddArticle(goods, {"S1", "Sljiva", "kom", 1, 5, 50});
    constexpr int kEach = 15;
    const std::string yearFolder = sys::toUtf8(year.db.YearFolder());
    const std::string outA = (year.db.dir.path() / "a.txt").string(), outB = (year.db.dir.path() / "b.txt").string();
    pid_t a = Start({"post", yearFolder, "1", "1", std::to_string(kEach), std::to_string(apple), std::to_string(pear)}, outA);
    // Both peers post apple, so its stock is contended, while pear and plum each belong to one
    // peer and show whether a line went to the wrong article.
    pid_t b = Start({"post", yearFolder, "1", "1", std::to_string(kEach), std::to_string(apple), std::to_string(plum)}, outB);
    Wait(a);
    Wait(b);
    ExpectDistinct(Numbers(outA), Numbers(outB), 2 * kEach);
    CRop turnover(year.location);
    EXPECT_EQ(turnover.GetLastTurnoverNo(), 2u * kEach);
    ROBAREC r;
    goods.ReadByPremises(r, apple);
    // Both peers' 15 receipts take one apple each, 100 - 30 = 70. Pear and plum are touched by one
    // peer only, 50 - 15 = 35. A stock written back from a stale read would end up too high.
    EXPECT_DOUBLE_EQ(ByValue(r.o.stock), 100 - 2 * kEach);
    goods.ReadByPremises(r, pear);
    EXPECT_DOUBLE_EQ(ByValue(r.o.stock), 50 - kEach);
    goods.ReadByPremises(r, plum);
    EXPECT_DOUBLE_EQ(ByValue(r.o.stock), 50 - kEach);
    // Records count lines, not documents: 30 receipts of two lines each make 60, or 4 * 15.
    EXPECT_EQ(turnover.GetRecordCount(), 4 * kEach);
    EXPECT_EQ(testing_support::CheckGoodsIndexes(goods), "");
    EXPECT_TRUE(turnover.NumberIndex().Check().Clean());
    EXPECT_TRUE(turnover.GoodsIndex().Check().Clean());
    QuantityDecimals = 0;
}

}  // namespace
