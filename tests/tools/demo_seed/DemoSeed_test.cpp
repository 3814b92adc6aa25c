/*
 * Seeds demo data into a temporary directory and reads it back through the code that a register
 * uses, so the writer and the readers are checked against each other. Two tests call
 * SeedConfiguration for the register's settings record alone, one expecting success and one a
 * refusal. The third calls SeedDemo and then follows the result through the accounting tables, the
 * files copied for the register, the scale layout and the settings record.
 */
#include "tools/demo_seed/DemoSeed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Companies.h"
#include "accounting_db/CKomitent.h"
#include "accounting_db/CRobaSet.h"
#include "foundation/mlib/AppFolders.h"
#include "platform/sys/utf.h"
#include "register_app/files/ScaleLayout.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ScrambleText.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"
#include "tools/demo_seed/DemoAccounting.h"
#include "tools/demo_seed/builder/AcctBuilder.h"
#include "tools/processor_sim/CertificateKit.h"

namespace {

// No year is passed apart from the "2025" that ends both paths, yet the first test expects a
// business year of 2025. Keep that folder name in step with the expectation.
demo_seed::DemoConfiguration DemoIn(const testing_support::TempDir& dir, std::u16string accountingPath) {
    demo_seed::DemoConfiguration demo;
    demo.dataFolder = dir.path() / "2025";
    demo.accountingPath = std::move(accountingPath);
    demo.certificates = dir.path() / "certs";
    return demo;
}

TEST(DemoSeed, WritesACompleteRecordForBothSimulatedProcessors) {
    testing_support::TempDir dir;
    demo_seed::DemoConfiguration demo = DemoIn(dir, u"/mnt/vesbo/2025");
    demo.registerNo = 2;
    demo.pin = u"4321";
    demo.pac = u"AB12CD34";
    ASSERT_TRUE(demo_seed::SeedConfiguration(demo));

    // Must yield the same kit that seeding used, since its file path and password are compared
    // with the record below.
    const processor_sim::CertificateKit kit = processor_sim::LoadOrMakeCertificateKit(demo.certificates);
    struct stat st;
    ASSERT_EQ(::stat((demo.dataFolder / "TrobCfg.dat").c_str(), &st), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    CTrobConf conf(sys::fromUtf8(demo.dataFolder.string()));
    EXPECT_TRUE(conf.IsComplete());
    EXPECT_EQ(int(conf.rec.complete), 1);
    EXPECT_EQ(int(conf.rec.registerNo), 2);
    EXPECT_EQ(int(conf.rec.formatVersion), 3);
    EXPECT_EQ(conf.businessYear, 2025);
    EXPECT_EQ(conf.rec.accountingPath.get(), u"/mnt/vesbo/2025");
    EXPECT_EQ(conf.rec.lpfrUrl.get(), u"http://127.0.0.1:8081");
    EXPECT_EQ(conf.rec.vpfrUrl.get(), u"https://127.0.0.1:8443");
    EXPECT_EQ(int(conf.rec.vpfrUsed), 1);
    EXPECT_EQ(int(conf.rec.certSource), 0);
    EXPECT_EQ(conf.rec.certFile.get(), sys::fromUtf8(kit.clientP12.string()));
    // The PIN, the PAC and the certificate password are held scrambled, so each goes through
    // ScrambleText before it is compared.
    EXPECT_EQ(ScrambleText(conf.rec.lpfrPin.get(), kUnscramble), u"4321");
    EXPECT_EQ(ScrambleText(conf.rec.pac.get(), kUnscramble), u"AB12CD34");
    EXPECT_EQ(ScrambleText(conf.rec.certPassword.get(), kUnscramble), sys::fromUtf8(kit.p12Password));
    // Looks for "4321" as UTF-16 little-endian, a zero byte after each digit. The length 8 is
    // passed because a plain C string would end at the first zero, and the zeros are written \000
    // so that the next digit is not read as part of the escape.
    EXPECT_EQ(testing_support::fileBytes(demo.dataFolder / "TrobCfg.dat").find("4\0003\0002\0001\0", 0, 8), std::string::npos)
        << "the PIN is stored scrambled";
}

TEST(DemoSeed, RefusesAnAccountingPathTheRecordCannotHold) {
    testing_support::TempDir dir;
    EXPECT_FALSE(demo_seed::SeedConfiguration(DemoIn(dir, u"/mnt/Чачак/2025")));
}

// What a register on the demo reads from the back office, read back
// through the accounting tables and the register's own readers.
TEST(DemoSeed, SeedsThePackageCardCustomersAndThePremisesFiles) {
    testing_support::TempDir dir;
    demo_seed::DemoRoot demo{.root = dir.path(), .year = 2025};
    ASSERT_TRUE(demo_seed::SeedDemo(demo));
    const std::filesystem::path data = demo_seed::DemoDataFolder(demo);
    const std::u16string year = sys::fromUtf8((dir.path() / "vesbo" / "2025").string());
    // The folders are reset before and after, because the /H argument given here points into a
    // directory that lasts only for this test.
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"test", u"/H", sys::fromUtf8(data.string())});
    {
        // The enclosing block destroys the context and the tables before the folders are reset.
        CAcctDbContext context;
        context.SetDatabaseFolder(year);
        const DataLocation premises = DataLocation::FromFolder(year, 1, 1);

        CPredMnp companies{MLib::MPath(year)};
        companies.GoTo(1);
        EXPECT_EQ(companies.Record().name.view(), demo_seed::kDemoCompany) << "the list cut the name";

        CRobaSet goods(premises);
        MLib::MString<15> code;
        code = "8600000000062";
        // An assertion that stops the test, as the record checks below mean nothing unless the
        // article was found.
        ASSERT_GT(goods.GoToCode(code), 0);
        EXPECT_FLOAT_EQ(float{goods.Record().m.packageCount}, 6);
        // A package of six at 139.99 each comes to 839.94; the tolerance only absorbs
        // floating-point error.
        EXPECT_NEAR(double{goods.Record().o.price}, 6 * 139.99, 1e-9) << "priced from its base article";
        code = demo_seed::kScaleArticle;
        ASSERT_GT(goods.GoToCode(code), 0);
        EXPECT_EQ(goods.Record().m.unit.view(), "kg");

        CKomitent partners(acct_build::PartnerLocation(year, 1));
        // Company records count from 1 and the customer list from 0, so customer n - 1 is expected
        // in record n.
        for (int n = 1; n <= static_cast<int>(demo_seed::DemoCustomers().size()); ++n) {
            const demo_seed::DemoCustomer& want = demo_seed::DemoCustomers()[n - 1];
            KOMREC got{};
            partners.ReadByCompanyRecord(got, n);
            EXPECT_EQ(got.company.code.view(), want.card);
            EXPECT_EQ(got.company.id.view(), want.buyerId);
            // Comparing with 0x08 fixes the value of the stored bit, not merely that some bit is
            // set.
            EXPECT_EQ(got.company.flags & KOMPRED::kCopiedByRegisters, 0x08) << "the registers copy it";
            EXPECT_EQ(double{got.company.limit}, want.limit);
        }
        EXPECT_TRUE(std::filesystem::exists(sys::toUtf8(premises.GetCompanyFolder().Text()) + "/TvcCom01.dat"));
    }
    MLib::ResetAppFolders();

    // The link's copy source and the register's own copy agree.
    const std::filesystem::path company = dir.path() / "vesbo" / "2025" / "001";
    for (const char* name : {"SpKey01.dat", "Vaga01.dat"})
        EXPECT_EQ(testing_support::fileBytes(company / name), testing_support::fileBytes(data / name)) << name;
    const ScaleLayout scale = ScaleLayout::Read(sys::fromUtf8(data.string()), 1);
    EXPECT_TRUE(scale.IsUsable());
    // The prefix is taken by its stored length, so no terminating zero is needed. With three
    // decimals, the five quantity digits 01250 stand for 1.250.
    EXPECT_EQ(std::string(scale.prefix, scale.prefixLength), "27");
    EXPECT_EQ(int{scale.codeLength}, 5);
    EXPECT_EQ(int{scale.quantityLength}, 5);
    EXPECT_EQ(int{scale.quantityDecimals}, 3);

    // Both of the simulator's roles, the local one in use.
    CTrobConf conf(sys::fromUtf8(data.string()));
    EXPECT_TRUE(conf.IsComplete());
    // Both addresses are stored, but the flag stays 0 here, unlike in the first test, where it is
    // 1.
    EXPECT_EQ(int(conf.rec.vpfrUsed), 0);
    EXPECT_EQ(conf.rec.lpfrUrl.get(), u"http://127.0.0.1:18081");
    EXPECT_EQ(conf.rec.vpfrUrl.get(), u"https://127.0.0.1:18443");
    EXPECT_EQ(ScrambleText(conf.rec.pac.get(), kUnscramble), u"DEMO1234");
    // Searching backwards from position 0 can match only at the start, so this tests that the path
    // begins with the certificate folder.
    EXPECT_EQ(conf.rec.certFile.get().rfind(sys::fromUtf8((dir.path() / "pfr-certs").string()), 0), 0u);
    EXPECT_EQ(int(conf.rec.quantityMode), 1);
}

}  // namespace
