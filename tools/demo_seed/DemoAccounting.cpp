/*
 * Builds the demo's back-office data from fixed tables and reports success as a bool.
 * SeedAccounting directs the program's data folder to the register, then creates the company, the
 * premises, and the records that depend on them: tax rates and units before goods, and a base
 * article before its package. The numbers returned for company and premises form the location that
 * the later steps write to. Side files go to both the company and the register folder, and the
 * users file is made at the register and then copied. Errors are thrown by the helpers and caught
 * in one place, and whatever was written before them stays on disk.
 */
#include "tools/demo_seed/DemoAccounting.h"

#include <cstring>
#include <exception>
#include <iostream>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CTvcCom.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/MFile.h"
#include "foundation/users/CUser.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/utf.h"
#include "register_app/files/ScaleLayout.h"
#include "tools/demo_seed/builder/AcctBuilder.h"

namespace demo_seed {

namespace {

// Records 1, 2, 3 of "Porez.dat".
constexpr acct_build::TaxRateSpec kTaxes[] = {{4, 20, 0, "PDV 20%"}, {5, 10, 0, "PDV 10%"}, {1, 0, 0, "Bez PDV"}};

// The register's data folder is the program's one (set by the caller).
void AddUsers() {
    // Works on the users file of the program's data folder, so SeedAccounting must have set that
    // folder before. A user is added only when no active one exists, so a repeated run neither
    // doubles the demo user nor changes existing ones.
    users::CUser user;
    user.OpenFile();
    if (user.CountActive() == 0) {
        user.Record() = users::USCFGREC{};
        std::snprintf(user.Record().name, sizeof user.Record().name, "%s", kDemoUser);
        // A new record starts without a password and rights: they go in after.
        const int32_t record = user.NewRecord();
        // The password goes into the record in its transformed form, not as plain text.
        users::UserPasswordTransform(sys::fromUtf8(kDemoPassword), user.Record().password,
                                     sizeof user.Record().password);
        for (int right = 0; right < users::kRightCount; ++right)
            user.SetRight(right);
        user.WriteRecord(record);
    }
    user.CloseFile();
}

// The records' code page 1250 bytes of a UTF-8 text.
std::string Cp1250(const char* utf8) { return MLib::Utf16ToCp1250(sys::fromUtf8(utf8)); }

void AddGoods(const DataLocation& location) {
    CRobaSet goods(location);
    for (const DemoArticle& a : DemoGoods()) {
        // Kept in a variable because AddArticle receives only a pointer to the converted text.
        const std::string name = Cp1250(a.name);
        int base = 0;
        if (a.packageOf) {
            MLib::MString<15> code;
            code = a.packageOf;
            // The base article is looked up among those already added, so it must stand before its
            // package in DemoGoods. The package "8600000000062" finds "8600000000024", the second
            // entry.
            base = goods.FindByCode(code);
            // A result of 0 or less means that the code was not found. The exception ends the
            // whole seeding, since a package without its base would be useless.
            if (base <= 0)
                throw std::runtime_error(std::string("no base article ") + a.packageOf);
        }
        acct_build::AddArticle(goods, {.code = a.code, .name = name.c_str(), .unit = a.unit, .tax = a.taxRecord,
                                       .price = a.price, .stock = 1000, .baseMaster = base,
                                       .packageCount = a.packageCount});
    }
}

// The premises' records in the company folder, from where the link copies
// them to the register; the register's own copies too, so the demo also
// runs with the link off.
void WriteSideFiles(const DataLocation& location, const std::filesystem::path& dataFolder) {
    CTvcCom link(location);
    link.ReadRecord(true);
    link.WriteRecord();

    ScaleLayout scale{};
    // The prefix is copied without its terminating zero: sizeof is 3 for "27", so 2 bytes go in
    // and the length is stored apart. The rest of the record is zero from the initialisation.
    std::memcpy(scale.prefix, kScalePrefix, sizeof kScalePrefix - 1);
    scale.prefixLength = sizeof kScalePrefix - 1;
    scale.codeLength = kScaleCodeLength;
    // With the leading zeros stripped, the code part "00010" becomes "10", which is the code of
    // kScaleArticle. A bar code starting 27 00010 01250 thus means 1.250 kg of that article.
    scale.stripAll = 1;
    scale.quantityLength = kScaleQuantityLength;
    scale.quantityDecimals = kScaleDecimals;

    // A key record has room for 14 characters and a terminating zero, enough for a 13-digit code.
    constexpr int kKeyRecord = 15, kKeys = 100;
    const std::vector<DemoArticle>& goods = DemoGoods();
    const std::u16string company = location.GetCompanyFolder().Text();
    for (const std::u16string& folder : {company, sys::fromUtf8(dataFolder.string())}) {
        MLib::MFile keys;
        keys.Open(folder.c_str(), u"SpKey01.dat", kKeyRecord, MLib::MFile::kShared);
        for (int k = 1; k <= kKeys; ++k) {
            // The initialiser also zeroes the remaining bytes, so the text stays terminated after
            // the copy below. With 10 articles, keys 1 to 10 get a code and keys 11 to 100 keep
            // "0".
            char rec[kKeyRecord] = "0";
            if (k <= static_cast<int>(goods.size()))
                std::strncpy(rec, goods[k - 1].code, sizeof rec - 1);
            keys.WriteRecord(rec, k);
        }
        keys.Close();
        MLib::MFile layout;
        layout.Open(folder.c_str(), u"Vaga01.dat", sizeof scale, MLib::MFile::kShared);
        // The structure is written as it lies in memory, so its size is also the record length
        // given to Open.
        layout.WriteRecord(&scale, 1);
        layout.Close();
    }
}

}  // namespace

// The order carries meaning: the position decides the quick key, and a base article must precede
// its package. The package costs 6 * 139.99 = 839.94. The list is built on the first call, and the
// reference stays valid afterwards.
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
        {kScaleArticle, "Sir trapist", "kg", 2, 1099.00},
        {"8600000000062", "Mleko 2,8% 1 l, paket 6", "kom", 2, 6 * 139.99, "8600000000024", 6},
    };
    return goods;
}

// The part before the colon is a code from the table of identification kinds that SeedDemo writes:
// "10:100000002" is kind 10, PIB, with the number after it.
const std::vector<DemoCustomer>& DemoCustomers() {
    static const std::vector<DemoCustomer> customers = {
        {"1001", "10:100000002", "Petar Petrović", "Novi Sad", 50000},
        {"1002", "11:0101990800001", "Jelena Jovanović", "Beograd", 20000},
    };
    return customers;
}

bool SeedAccounting(const std::filesystem::path& accountingYear, const std::filesystem::path& dataFolder) {
    try {
        std::filesystem::create_directories(accountingYear);
        std::filesystem::create_directories(dataFolder);
        const std::u16string year = sys::fromUtf8(accountingYear.string());
        MLib::ResetAppFolders();
        // Makes dataFolder the program's data folder. AddUsers opens its file without naming a
        // folder, so without this line Uscfg.dat would not be where the copy at the end looks for
        // it.
        MLib::SetCommandLineArgs({u"demo_seed", u"/H", sys::fromUtf8(dataFolder.string())});
        CAcctDbContext context;
        context.SetDatabaseFolder(year);  // "MnCfg.dat"

        // Only this text has a letter outside ASCII and needs converting; the other company texts
        // are the same bytes in code page 1250.
        const std::string street = Cp1250("Bulevar oslobođenja 1");
        const int company = acct_build::AddCompany(year, {.name = kDemoCompany,
                                                          .name1 = street.c_str(),
                                                          .name2 = "Novi Sad",
                                                          .taxNumber = "100000001"});
        const int premises = acct_build::AddPremises(
            context, year, company, {.name = "Maloprodaja 1", .code = "MP1"}, [](OBJEKAT& p) {
                // These fields take UTF-16, so the texts are converted with fromUtf8 and not with
                // Cp1250.
                p.companyName1 = sys::fromUtf8("Demo prodavnica d.o.o.");
                p.address1 = sys::fromUtf8("Bulevar oslobođenja 1, Novi Sad");
                p.maxRegisterNumber = 9;
                p.consumerIdAtPayment = 1;
                p.printCardSlip = 1;
                p.goodsSearchOnEmptyCode = 1;
                p.maxChequeChangePct = 15.0f;
                p.lineDiscountsAllowed = 1;
                p.maxDiscountPct = 10.0;
                // Each payment slot sends its own kind: other, cash, card,
                // cheque, wire transfer, voucher, instant payment.
                for (int16_t slot = 0; slot < 7; ++slot)
                    p.paymentTypes[slot] = slot;
            });

        DataLocation location = DataLocation::FromFolder(year, company, premises);
        // The folder must exist before the tax rates, units and goods are written into it.
        location.CreateFolder();
        // The rates are added in table order, because the articles name them by record number:
        // taxRecord 1 is the first entry, 20%.
        for (const acct_build::TaxRateSpec& t : kTaxes)
            acct_build::AddTaxRate(location, t);
        for (const char* unit : {"kom", "kg", "l"})
            acct_build::AddUnit(location, unit);
        AddGoods(location);
        // Partners are kept per company, so their location takes no premises number.
        const DataLocation partners = acct_build::PartnerLocation(year, company);
        for (const DemoCustomer& c : DemoCustomers())
            acct_build::AddPartner(partners, {.name = c.name, .place = c.place, .code = c.card, .id = c.buyerId,
                                              .flags = 0x08, .limit = c.limit});
        WriteSideFiles(location, dataFolder);

        AddUsers();
        // Comes after AddUsers has closed the file, so the copy is complete. Overwriting lets the
        // seeding run again over an existing year folder.
        std::filesystem::copy_file(dataFolder / "Uscfg.dat", accountingYear / "Uscfg.dat",
                                   std::filesystem::copy_options::overwrite_existing);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "demo_seed: " << e.what() << "\n";
        return false;
    }
}

}  // namespace demo_seed
