// The processor page's rules: the enable groups, what is stored, and when a
// validated apply lets the dialog close. The rule table runs on a scripted
// client; the PIN and address cases on the real client and the simulator.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "platform/sys/utf.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ProcessorPage.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/register_app/settings/SettingsFakes.h"
#include "tools/processor_sim/SimServer.h"

namespace {

using namespace settings;
using settings_test::ConfPfrHost;
using settings_test::FakeProcessor;

class ProcessorPageTest : public ::testing::Test {
protected:
    // Fills what the register page would have stored, so IsComplete in these tests turns on the
    // processor fields alone.
    ProcessorPageTest() {
        ConfRecord& r = conf.rec;  // a register page that already passed
        r.registerNo = 1;
        r.companyId = 1;
        r.premisesId = 1;
        r.accountingPath.set(u"/srv/vesbo/2025");
    }

    conf_test::ScopedRegisterSettings settings;
    testing_support::TempDir dir;
    CTrobConf conf{dir.folder()};
};

TEST_F(ProcessorPageTest, LpfrOnlyDisablesTheVpfrAndCompletesTheRecordWithoutIt) {
    ProcessorPageValues v = LoadProcessorPage(conf.rec);
    EXPECT_EQ(v.useChoice, 0);  // a new record uses both
    // On the page 1 means the LPFR alone; the record keeps the opposite sense, so it is stored as
    // vpfrUsed 0.
    v.useChoice = 1;
    // Moves the primary choice to 1 as well, which is stored as vpfrPrimary 0. Without it the page
    // could still name the unused VPFR as primary.
    NormaliseProcessorChoices(v);
    EXPECT_EQ(v.primaryChoice, 1);
    const auto groups = ProcessorEnableGroups(v);
    EXPECT_FALSE(groups.vpfr || groups.certStore || groups.certFile);
    v.lpfrUrl = u"http://127.0.0.1:1";

    FakeProcessor client;
    EXPECT_EQ(ApplyProcessorPage(v, conf, true, true, client), 0);
    EXPECT_EQ(client.calls, (std::vector<std::string>{"InitLpfr", "Choose", "CheckPin"}));
    EXPECT_EQ(int(conf.rec.vpfrUsed), 0);
    EXPECT_EQ(int(conf.rec.vpfrPrimary), 0);
    EXPECT_TRUE(conf.rec.pac.empty());
    // The PAC is still empty, so completeness must skip the VPFR fields when the VPFR is unused.
    EXPECT_TRUE(conf.IsComplete());
}

// The source chooses between store and file only while the VPFR is used: use 0 with source 1
// enables the file group, use 1 with source 1 enables none.
TEST_F(ProcessorPageTest, TheEnableGroupsFollowTheUseAndTheCertificateSource) {
    struct Case {
        int use, source;
        bool vpfr, store, file;
    } cases[] = {
        {0, 0, true, true, false},
        {0, 1, true, false, true},
        {1, 0, false, false, false},
        {1, 1, false, false, false},
    };
    for (const auto& c : cases) {
        ProcessorPageValues v;
        v.useChoice = c.use;
        v.certSource = c.source;
        const auto g = ProcessorEnableGroups(v);
        EXPECT_EQ(g.vpfr, c.vpfr) << c.use << c.source;
        EXPECT_EQ(g.certStore, c.store) << c.use << c.source;
        EXPECT_EQ(g.certFile, c.file) << c.use << c.source;
    }
}

// use x VPFR answers x LPFR address x LPFR answers x PIN x unchanged.
TEST_F(ProcessorPageTest, AValidatedApplyNeedsEveryUsedProcessorUnlessNothingChanged) {
    // A silent VPFR does not cut the sequence short: InitLpfr and Choose still run, then -1 is
    // returned before CheckPin. With nothing changed the same silence is tolerated and CheckPin
    // follows. A refused PIN gives -1 either way, and an empty LPFR address leaves the PIN
    // unchecked.
    struct Case {
        const char* name;
        int use;
        int vpfr;
        const char16_t* lpfrUrl;
        int lpfr;
        bool pinOk;
        bool unchanged;
        int want;
        std::vector<std::string> calls;
    } cases[] = {
        {"both answer", 0, 1, u"http://l", 1, true, false, 0, {"InitVpfr", "InitLpfr", "Choose", "CheckPin"}},
        {"no LPFR address, VPFR answers", 0, 1, u"", 0, true, false, 0, {"InitVpfr", "InitLpfr", "Choose"}},
        {"VPFR silent", 0, 0, u"http://l", 1, true, false, -1, {"InitVpfr", "InitLpfr", "Choose"}},
        {"VPFR silent, nothing changed", 0, 0, u"http://l", 1, true, true, 0,
         {"InitVpfr", "InitLpfr", "Choose", "CheckPin"}},
        {"LPFR silent", 1, 0, u"http://l", 0, true, false, -1, {"InitLpfr", "Choose"}},
        {"PIN refused", 1, 0, u"http://l", 1, false, false, -1, {"InitLpfr", "Choose", "CheckPin"}},
        {"PIN refused, nothing changed", 1, 0, u"http://l", 1, false, true, -1, {"InitLpfr", "Choose", "CheckPin"}},
    };
    for (const auto& c : cases) {
        ProcessorPageValues v = LoadProcessorPage(conf.rec);
        v.useChoice = c.use;
        v.pac = SecretText(u"ABC123");
        v.certIssuer = u"CA";
        v.certSerial = u"01";
        v.lpfrUrl = c.lpfrUrl;
        // The values are stored first, so the apply compares them with an identical record and
        // finds no difference in the data.
        StoreProcessorPage(v, conf.rec);
        // With identical data the flag alone separates the changed rows from the unchanged ones: a
        // record that is not complete is treated as changed.
        conf.rec.complete = c.unchanged ? 1 : 0;
        FakeProcessor client;
        client.vpfr = c.vpfr;
        client.lpfr = c.lpfr;
        client.pinOk = c.pinOk;
        EXPECT_EQ(ApplyProcessorPage(v, conf, true, true, client), c.want) << c.name;
        EXPECT_EQ(client.calls, c.calls) << c.name;
        // The apply leaves the flag at 0 even where it started at 1 and the result is 0; it takes
        // the dialog's OK to set it.
        EXPECT_EQ(int(conf.rec.complete), 0) << c.name;
    }
}

TEST_F(ProcessorPageTest, UnvalidatedOrFailedChecksStoreButReachNoProcessor) {
    ProcessorPageValues v = LoadProcessorPage(conf.rec);
    v.vpfrUrl = u"https://vpfr.example/";
    FakeProcessor client;
    // The two flags are validate and whether the earlier checks passed. Without validation the
    // apply succeeds, with a failed check it refuses, and in both cases it returns before touching
    // the client.
    EXPECT_EQ(ApplyProcessorPage(v, conf, false, false, client), 0);
    EXPECT_EQ(ApplyProcessorPage(v, conf, true, false, client), -1);
    EXPECT_TRUE(client.calls.empty());
    EXPECT_EQ(conf.rec.vpfrUrl.get(), u"https://vpfr.example/");
}

// A new PAC or LPFR address does not count as a change, while the VPFR address and the
// certificate's password, issuer, serial number and file do.
TEST_F(ProcessorPageTest, TheVpfrConnectionDataDecideWhetherAnythingChanged) {
    ProcessorPageValues stored = LoadProcessorPage(conf.rec);
    stored.certPassword = SecretText(u"lozinka");
    stored.certFile = u"/home/kasa/cert.p12";
    StoreProcessorPage(stored, conf.rec);
    struct Case {
        const char* name;
        std::function<void(ProcessorPageValues&)> edit;
        bool changed;
    } cases[] = {
        {"nothing", [](ProcessorPageValues&) {}, false},
        {"PAC", [](ProcessorPageValues& v) { v.pac = SecretText(u"X"); }, false},
        {"LPFR address", [](ProcessorPageValues& v) { v.lpfrUrl = u"http://x"; }, false},
        {"VPFR address", [](ProcessorPageValues& v) { v.vpfrUrl = u"https://x/"; }, true},
        {"password", [](ProcessorPageValues& v) { v.certPassword = SecretText(u"druga"); }, true},
        {"issuer", [](ProcessorPageValues& v) { v.certIssuer = u"CN"; }, true},
        {"serial", [](ProcessorPageValues& v) { v.certSerial = u"0A"; }, true},
        {"file", [](ProcessorPageValues& v) { v.certFile = u"/tmp/x.p12"; }, true},
    };
    for (const auto& c : cases) {
        ProcessorPageValues v = LoadProcessorPage(conf.rec);
        c.edit(v);
        EXPECT_EQ(VpfrConnectionChanged(v, conf.rec), c.changed) << c.name;
    }
}

TEST_F(ProcessorPageTest, ASecretScrambleTextCannotHoldIsNotStored) {
    ProcessorPageValues v = LoadProcessorPage(conf.rec);
    v.pac = SecretText(u"AB");
    StoreProcessorPage(v, conf.rec);
    const auto before = conf.rec.pac.get();
    // One character that cannot be held rejects the whole secret: the stored AB stays, with
    // neither the A nor an empty value put in its place.
    v.pac = SecretText(u"A\uE000");
    EXPECT_FALSE(IsStorableSecret(v.pac.view()));
    StoreProcessorPage(v, conf.rec);
    EXPECT_EQ(conf.rec.pac.get(), before);
    EXPECT_TRUE(IsStorableSecret(u"\uD6FF"));
}

class ProcessorPageClientTest : public ProcessorPageTest {
protected:
    ProcessorPageClientTest() { lpfr.Start(); }

    processor_sim::SimServer lpfr{{}};
    ConfPfrHost host{conf};
    CTaxRateTable table;
    CPfrClient client{table, dir.folder()};
    PfrClientSteps steps{client, table};
};

// A new record uses both processors, so the apply reaches the VPFR start, where the client refuses
// the address and names the expected scheme in its message.
TEST_F(ProcessorPageClientTest, AVpfrAddressWithoutHttpsIsRefusedByTheClient) {
    ProcessorPageValues v = LoadProcessorPage(conf.rec);
    v.vpfrUrl = u"http://vpfr.example/";
    v.pac = SecretText(u"PAC-1");
    EXPECT_EQ(ApplyProcessorPage(v, conf, true, true, steps), -1);
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_NE(host.shown[0].find(u"https://"), std::u16string::npos);
}

// A wrong PIN is refused once by the processor; the same PIN again is not
// sent (repeated wrong PINs lock the security element): the cashier is
// asked instead. The secrets never reach the log or a message.
TEST_F(ProcessorPageClientTest, AWrongPinIsRefusedAndNeverSentTwice) {
    ProcessorPageValues v = LoadProcessorPage(conf.rec);
    v.useChoice = 1;
    NormaliseProcessorChoices(v);
    v.lpfrUrl = sys::fromUtf8(lpfr.BaseUrl());
    v.pin = SecretText(u"9876");

    EXPECT_EQ(ApplyProcessorPage(v, conf, true, true, steps), -1);
    // The client's own line for the processor's code (the box adds the
    // processor's name).
    EXPECT_NE(std::find(host.shown.begin(), host.shown.end(), u"Greška: 2100 Netačan PIN kod."), host.shown.end());
    // Counts the requests that arrived at the simulator's PIN endpoint; the comparison adds 1 for
    // a match and 0 otherwise.
    const auto pinPosts = [&] {
        size_t n = 0;
        for (const auto& r : lpfr.Requests())
            n += processor_sim::EndpointOf(r.method, r.target) == processor_sim::Endpoint::Pin;
        return n;
    };
    EXPECT_EQ(pinPosts(), 1u);

    // The same values again: the apply refuses without a second request, so the count stays 1, and
    // the question put to the host accounts for the one entry in asked.
    EXPECT_EQ(ApplyProcessorPage(v, conf, true, true, steps), -1);
    EXPECT_EQ(pinPosts(), 1u);
    EXPECT_EQ(host.asked.size(), 1u);

    for (const auto& line : host.shown)
        EXPECT_EQ(line.find(u"9876"), std::u16string::npos);
    std::ifstream file(sys::toUtf8(conf.Path()), std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    EXPECT_EQ(bytes.str().find("9876"), std::string::npos);
    // As UTF-16 the four digits take 4 x 2 = 8 bytes with a zero byte beside each digit, so the
    // narrow search above would miss them.
    const std::u16string wide = u"9876";
    EXPECT_EQ(bytes.str().find(std::string(reinterpret_cast<const char*>(wide.data()), 8)), std::string::npos);
}

}  // namespace
