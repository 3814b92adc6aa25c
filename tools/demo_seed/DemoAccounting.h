#pragma once
// The accounting side of the demo: a year folder of the accounting database
// with company 1, premises 1 set up for registers, the taxes whose fiscal
// groups match the processor simulator's rates (Ђ 20, Е 10, А 0), units,
// goods with GTIN-13 and short codes, and the users file. Written through
// the project's own record sets, so the register reads what it would read
// from the back office.
#include <filesystem>
#include <string>
#include <vector>

namespace demo_seed {

struct DemoArticle {
    const char* code;
    const char* name;
    const char* unit;
    int taxRecord;  // record in "Porez.dat": 1 Ђ, 2 Е, 3 А
    double price;
};

// The demo's goods, shown to the person trying the register.
const std::vector<DemoArticle>& DemoGoods();

inline constexpr char kDemoUser[] = "Kasir";
inline constexpr char kDemoPassword[] = "1234";

// Makes accountingYear (the database's year folder) and the users file in
// both it and dataFolder (the register's year folder). False with the reason
// on stderr.
bool SeedAccounting(const std::filesystem::path& accountingYear, const std::filesystem::path& dataFolder);

}  // namespace demo_seed
