// A restarted simulator never gives an invoice number twice: its counters
// live in its data folder.
#include "tools/processor_sim/CounterStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <set>

#include "tests/support/TempDir.h"
#include "tests/tools/processor_sim/LogicFixture.h"

using namespace sim_testing;
using web::json::value;

namespace {

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

value Sign(ProcessorLogic& logic, const std::string& kind, const std::string& transaction) {
    const auto answer = Call(logic, "POST", "/api/v3/invoices", SaleBody(kind, transaction), {{"PAC", ""}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.status == 200 ? value::parse(answer.body) : value::object();
}

TEST(SimCounters, ARestartedSimulatorNumbersOnFromItsFile) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "virtual-counters.txt";
    std::set<std::string> numbers;
    std::string lastCounter;
    for (int run = 0; run < 2; ++run) {
        ProcessorLogic logic(Role::Virtual);
        logic.SetCounterFile(file);
        EXPECT_EQ(logic.TotalCounter(), 2 * run);
        for (const char* transaction : {"Sale", "Refund"}) {
            const value signedInvoice = Sign(logic, "Normal", transaction);
            numbers.insert(signedInvoice.at("invoiceNumber").as_string());
            lastCounter = signedInvoice.at("invoiceCounter").as_string();
        }
    }
    EXPECT_EQ(numbers.size(), 4u) << "an invoice number was given twice";
    EXPECT_EQ(lastCounter, "2/4ПР");
    EXPECT_EQ(ReadFile(file), "total 4\nNormalRefund 2\nNormalSale 2\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Starting from zero again would repeat numbers: a file that cannot be read
// as counters stops the simulator instead.
TEST(SimCounters, AMalformedFileIsRefused) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "c.txt";
    for (const char* text : {"total x\n", "total -1\n", "total 1 2\n", "NormalSale\n"}) {
        std::ofstream(file) << text;
        ProcessorLogic logic(Role::Virtual);
        EXPECT_THROW(logic.SetCounterFile(file), std::runtime_error) << text;
    }
    std::ofstream(file) << "total 7\nNormalSale 5\n\n";
    EXPECT_EQ(LoadCounters(file), (SignCounters{7, {{"NormalSale", 5}}}));
}

// A signature whose counters cannot be stored is refused and counts nothing.
TEST(SimCounters, AnInvoiceWhoseCountersCannotBeStoredIsRefused) {
    testing_support::TempDir dir;
    const auto folder = dir.path() / "data";
    std::filesystem::create_directories(folder);
    ProcessorLogic logic(Role::Virtual);
    logic.SetCounterFile(folder / "c.txt");
    Sign(logic, "Normal", "Sale");
    std::filesystem::remove_all(folder);
    const auto refused = Call(logic, "POST", "/api/v3/invoices", SaleBody(), {{"PAC", ""}});
    EXPECT_EQ(refused.status, 500);
    EXPECT_EQ(logic.TotalCounter(), 1);
}

// A counter at its limit refuses to sign rather than wrap to a number given
// before; the counters and their file stay as they were.
TEST(SimCounters, ACounterAtItsLimitRefusesToSign) {
    testing_support::TempDir dir;
    const auto file = dir.path() / "c.txt";
    for (const char* text : {"total 2147483647\n", "total 5\nNormalSale 2147483647\n"}) {
        std::ofstream(file) << text;
        ProcessorLogic logic(Role::Virtual);
        logic.SetCounterFile(file);
        const int before = logic.TotalCounter();
        const auto refused = Call(logic, "POST", "/api/v3/invoices", SaleBody(), {{"PAC", ""}});
        EXPECT_EQ(refused.status, 500) << text << refused.body;
        EXPECT_EQ(logic.TotalCounter(), before) << text;
        EXPECT_EQ(ReadFile(file), text);
        // Another kind still has numbers left under a total below the limit.
        if (before < 2147483647) {
            EXPECT_EQ(Sign(logic, "Normal", "Refund").at("totalCounter").as_integer(), before + 1);
        }
    }
}

}  // namespace
