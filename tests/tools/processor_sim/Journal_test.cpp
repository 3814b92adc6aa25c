/*
 * Checks the text journal that comes back with a signed invoice. JournalOf signs one sale or
 * refund on a new simulator in the Virtual role, and Lines splits the result for tests that look
 * at the order and position of lines. What they hold to is the layout: line ends, width, caption
 * order, the banner on non-fiscal kinds and the decimal comma.
 */
#include <gtest/gtest.h>

#include "tests/tools/processor_sim/LogicFixture.h"
#include "tools/processor_sim/Journal.h"

using namespace sim_testing;

namespace {

// After the loop, start stands just past the last CR LF, so it equals the size only if nothing
// follows.
std::vector<std::string> Lines(const std::string& journal) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = journal.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(journal.substr(start, end - start));
    EXPECT_EQ(start, journal.size()) << "text after the last CR LF";
    return lines;
}

std::string JournalOf(const std::string& kind, const std::string& transaction) {
    ProcessorLogic logic(Role::Virtual);
    auto answer = Call(logic, "POST", "/api/v3/invoices", SaleBody(kind, transaction), {{"PAC", ""}});
    return web::json::value::parse(answer.body).at("journal").as_string();
}

size_t IndexOf(const std::vector<std::string>& lines, const std::string& part) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(part) != std::string::npos)
            return i;
    return std::string::npos;
}

}  // namespace

TEST(SimJournal, LinesEndInCrLfAndFitFortyColumns) {
    for (const char* kind : {"Normal", "Proforma", "Copy", "Training", "Advance"}) {
        // Cyrillic letters take two bytes each in UTF-8, so size() would overstate the width.
        for (const auto& line : Lines(JournalOf(kind, "Sale")))
            EXPECT_LE(Utf8Length(line), 40) << kind << ": " << line;
    }
}

TEST(SimJournal, HoldsTheCaptionsTheRegisterLooksFor) {
    const auto lines = Lines(JournalOf("Normal", "Sale"));
    size_t previous = 0;
    for (const char* caption : {"ПИБ:", "Предузеће:", "Место продаје:", "Адреса:", "Општина:", "Касир:"}) {
        const size_t at = IndexOf(lines, caption);
        ASSERT_NE(at, std::string::npos) << caption;
        EXPECT_GT(at, previous) << caption;
        previous = at;
    }
    const size_t table = IndexOf(lines, "Ознака ");
    ASSERT_NE(table, std::string::npos);
    EXPECT_EQ(lines[table].rfind("Ознака ", 0), 0u);
    EXPECT_EQ(lines[table - 1][0], '=');
    EXPECT_EQ(IndexOf(lines, "ОВО НИЈЕ ФИСКАЛНИ РАЧУН"), std::string::npos);
}

TEST(SimJournal, KindsThatAreNotFiscalSaySo) {
    for (const char* kind : {"Proforma", "Copy", "Training"}) {
        const auto lines = Lines(JournalOf(kind, "Sale"));
        const size_t table = IndexOf(lines, "Ознака ");
        EXPECT_EQ(lines.front().find("ОВО НИЈЕ ФИСКАЛНИ РАЧУН") != std::string::npos, true) << kind;
        // The banner stands two lines above the table, between "=" lines.
        EXPECT_NE(lines[table - 2].find("ОВО НИЈЕ ФИСКАЛНИ РАЧУН"), std::string::npos) << kind;
        EXPECT_EQ(lines[table - 3][0], '=') << kind;
    }
}

TEST(SimJournal, AmountsUseADecimalComma) {
    EXPECT_EQ(JournalAmount(1234.5), "1234,50");
    EXPECT_EQ(JournalAmount(2, 3), "2,000");
    // 221,00 is the sale's two lines together, 91.00 + 130.00.
    EXPECT_NE(JournalOf("Normal", "Sale").find("221,00"), std::string::npos);
}
