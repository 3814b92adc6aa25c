#include "tools/demo_seed/DemoAccounting.h"

#include <exception>
#include <iostream>

#include "accounting_db/AcctDbContext.h"
#include "accounting_db/Companies.h"
#include "accounting_db/OsnJed.h"
#include "accounting_db/Porez.h"
#include "accounting_db/Premises.h"
#include "accounting_db/RobaSet.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/users/CUser.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/utf.h"

namespace demo_seed {

namespace {

struct DemoTax {
    int group;  // the label's place in " АГДЂЕЖИЈК"
    float rate;
    const char* name;
};
// Records 1, 2, 3 of "Porez.dat".
constexpr DemoTax kTaxes[] = {{4, 20, "PDV 20%"}, {5, 10, "PDV 10%"}, {1, 0, "Bez PDV"}};

// The register's data folder is the program's one (set by the caller).
void AddUsers() {
    users::CUser user;
    user.OpenFile();
    if (user.CountActive() == 0) {
        user.Record() = users::USCFGREC{};
        std::snprintf(user.Record().name, sizeof user.Record().name, "%s", kDemoUser);
        users::UserPasswordTransform(sys::fromUtf8(kDemoPassword), user.Record().password,
                                     sizeof user.Record().password);
        for (int right = 0; right < users::kRightCount; ++right)
            user.SetRight(right);
        user.NewRecord();
    }
    user.CloseFile();
}

}  // namespace

const std::vector<DemoArticle>& DemoGoods() {
    static const std::vector<DemoArticle> goods = {
        {"8600000000017", "Hleb beli 500 g", "kom", 2, 65.00},
        {"8600000000024", "Mleko 2,8% 1 l", "kom", 2, 139.99},
        {"8600000000031", "Kafa mlevena 200 g", "kom", 1, 389.90},
        {"8600000000048", "Sok od jabuke 1 l", "kom", 1, 179.50},
        {"8600000000055", "Deterdžent 3 kg", "kom", 1, 899.00},
        {"1", "Jabuke", "kg", 2, 129.00},
        {"2", "Kese", "kom", 1, 5.00},
        {"3", "Poštanska marka", "kom", 3, 60.00},
    };
    return goods;
}

bool SeedAccounting(const std::filesystem::path& accountingYear, const std::filesystem::path& dataFolder) {
    try {
        std::filesystem::create_directories(accountingYear);
        std::filesystem::create_directories(dataFolder);
        const std::u16string year = sys::fromUtf8(accountingYear.string());
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"demo_seed", u"/H", sys::fromUtf8(dataFolder.string())});
        CAcctDbContext context;
        context.SetDatabaseFolder(year);  // "MnCfg.dat"

        CPredMnp companies{MLib::MPath(year)};
        const int company = companies.AddNew();
        companies.GoTo(company);
        PREDUZECE& c = companies.Record();
        c.name = "Demo prodavnica d.o.o.";
        c.name1 = "Bulevar oslobođenja 1";
        c.name2 = "Novi Sad";
        c.taxNumber = "100000001";
        companies.Save();

        context.GetCompanies().Load();
        CObjMnp premisesFile(MLib::MPath(year), company);
        const int premises = premisesFile.AddNew();
        premisesFile.GoTo(premises);
        OBJEKAT& p = premisesFile.Record();
        p.name = "Maloprodaja 1";
        p.companyName1 = "Demo prodavnica d.o.o.";
        p.address1 = "Bulevar oslobođenja 1, Novi Sad";
        p.code = "MP1";
        p.optionBits = static_cast<int16_t>(CObjekat::kOptionForRegisters);
        p.maxRegisterNumber = 9;
        p.consumerIdAtPayment = 1;
        p.printCardSlip = 1;
        p.goodsSearchOnEmptyCode = 1;
        p.maxChequeChangePct = 15.0f;
        p.lineDiscountsAllowed = 1;
        p.maxDiscountPct = 10.0;
        premisesFile.Save();

        DataLocation location = DataLocation::FromFolder(year, company, premises);
        location.CreateFolder();
        for (const DemoTax& t : kTaxes) {
            CPorez taxes(location);
            taxes.SetSearch(CPorez::kSearchOff, CPorez::kFirstBlank);
            POREZ& r = taxes.Record();
            r.fiscalGroup = static_cast<int16_t>(t.group);
            r.rate = t.rate;
            r.name = t.name;
            taxes.Write();
        }
        for (const char* unit : {"kom", "kg", "l"}) {
            COsnJed units(location);
            units.Record().unit = unit;
            units.Write();
        }
        CRobaSet goods(location);
        for (const DemoArticle& a : DemoGoods()) {
            goods.Clear();
            ROBAREC& r = goods.Record();
            r.m.code = a.code;
            r.m.name = a.name;
            r.m.unit = a.unit;
            r.m.tax = static_cast<int16_t>(a.taxRecord);
            r.m.packageCount = 1;
            r.o.price = a.price;
            r.o.stock = 1000;
            goods.Write();
        }

        AddUsers();
        std::filesystem::copy_file(dataFolder / "Uscfg.dat", accountingYear / "Uscfg.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "demo_seed: " << e.what() << "\n";
        return false;
    }
}

}  // namespace demo_seed
