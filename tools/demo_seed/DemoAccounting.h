#pragma once
// The accounting side of the demo: a year folder of the accounting database
// with company 1, premises 1 set up for registers, the taxes whose fiscal
// groups match the processor simulator's rates (Ђ 20, Е 10, А 0), units,
// goods with GTIN-13 and short codes (a scale article and a package among
// them), customers holding a consumer card, the users file, the premises'
// link record "TvcCom01.dat", quick keys "SpKey01.dat" and scale layout
// "Vaga01.dat". Written through the builder the tests' accounting fixture
// uses, so the register reads what it would read from the back office.
#include <filesystem>
#include <string>
#include <vector>

namespace demo_seed {

struct DemoArticle {
    const char* code;
    const char* name;
    const char* unit;
    int taxRecord;  // record in "Porez.dat": 1 Ђ, 2 Е, 3 А
    double price;   // a package's is its base article's times its count
    const char* packageOf = nullptr;  // the base article's code
    float packageCount = 1;
};

// The demo's goods, shown to the person trying the register; quick key k
// sells article k.
const std::vector<DemoArticle>& DemoGoods();

// The scale layout of premises 1: prefix "27", a 5-digit goods code with
// its leading zeros stripped, the weight in 5 digits with 3 decimals.
inline constexpr char kScalePrefix[] = "27";
inline constexpr int kScaleCodeLength = 5, kScaleQuantityLength = 5, kScaleDecimals = 3;
// The article sold by weight from a scale bar code.
inline constexpr char kScaleArticle[] = "10";

struct DemoCustomer {
    const char* card;      // consumer-card number
    const char* buyerId;   // "kind:identification"
    const char* name;
    const char* place;
    double limit;
};
// Customers of company 1 holding a consumer card; the link copies them to
// the register.
const std::vector<DemoCustomer>& DemoCustomers();

// The company's name in the company list, which holds at most 21 characters.
inline constexpr char kDemoCompany[] = "Demo prod. d.o.o.";
inline constexpr char kDemoUser[] = "Kasir";
inline constexpr char kDemoPassword[] = "1234";

// Makes accountingYear (the database's year folder) and the users file in
// both it and dataFolder (the register's year folder). False with the reason
// on stderr.
bool SeedAccounting(const std::filesystem::path& accountingYear, const std::filesystem::path& dataFolder);

}  // namespace demo_seed
