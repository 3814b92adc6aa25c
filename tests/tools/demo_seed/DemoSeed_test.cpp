#include "tools/demo_seed/DemoSeed.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/sys/utf.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ScrambleText.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/CertificateKit.h"

namespace {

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

    const processor_sim::CertificateKit kit = processor_sim::LoadOrMakeCertificateKit(demo.certificates);
    struct stat st;
    ASSERT_EQ(::stat((demo.dataFolder / "TrobCfg.dat").c_str(), &st), 0);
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
    EXPECT_EQ(ScrambleText(conf.rec.lpfrPin.get(), kUnscramble), u"4321");
    EXPECT_EQ(ScrambleText(conf.rec.pac.get(), kUnscramble), u"AB12CD34");
    EXPECT_EQ(ScrambleText(conf.rec.certPassword.get(), kUnscramble), sys::fromUtf8(kit.p12Password));
    EXPECT_EQ(testing_support::fileBytes(demo.dataFolder / "TrobCfg.dat").find("4\0003\0002\0001\0", 0, 8), std::string::npos)
        << "the PIN is stored scrambled";
}

TEST(DemoSeed, RefusesAnAccountingPathTheRecordCannotHold) {
    testing_support::TempDir dir;
    EXPECT_FALSE(demo_seed::SeedConfiguration(DemoIn(dir, u"/mnt/Чачак/2025")));
}

}  // namespace
