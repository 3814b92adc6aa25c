// The configure-and-connect loop: which dialogs it shows, when it ends and
// what it leaves on disk. The scripted dialogs act through the dialog's OK
// and Cancel rules; the processor is a fake, except in the first-start
// scenario, which runs the real client against the simulator.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/settings/ConnectLoop.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ProcessorPage.h"
#include "register_app/settings/RegisterPage.h"
#include "register_app/settings/ScrambleText.h"
#include "register_app/settings/SettingsDialogRules.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/register_app/settings/SettingsFakes.h"
#include "tests/support/ScriptedPresenter.h"
#include "tools/processor_sim/SimServer.h"

namespace {

using namespace settings_test;

// Takes the place of the pages' apply step in the OK and Cancel rules and accepts, so the outcome
// rests on the record alone.
bool NoPageRefuses(bool) { return true; }

// A record the loop can connect with: the LPFR alone, everything set, saved.
void MakeComplete(CTrobConf& conf, const std::u16string& lpfrUrl) {
    ConfRecord& r = conf.rec;
    r.registerNo = 1;
    r.companyId = 1;
    r.premisesId = 1;
    r.accountingPath.set(u"/srv/vesbo/2025");
    // With the VPFR unused the record needs none of its fields: no PAC or certificate is set here,
    // and a test that turns the VPFR on has to supply them before IsComplete holds.
    r.vpfrUsed = 0;
    r.vpfrPrimary = 0;
    r.lpfrUrl.set(lpfrUrl);
    StoreScrambled(r.lpfrPin, u"1234");
    // Set by hand, as no dialog has run to do it; it has to precede Save to reach the disk.
    r.complete = 1;
    conf.Save();
}

class ConnectLoopTest : public ::testing::Test {
protected:
    // The leading :: is needed because this member hides the free function of the same name.
    void MakeComplete() { ::MakeComplete(conf, u"http://127.0.0.1:1"); }

    // A dialog that ends with OK after edit changed the record.
    std::function<bool()> Ok(std::function<void(ConfRecord&)> edit = {}) {
        // The lambda runs later, from the host's script, so it holds edit by value. The snapshot
        // comes before the edit; taken after it, the change would already be part of the snapshot
        // and the rules would see nothing changed.
        return [this, edit] {
            conf.TakeSnapshot();
            if (edit)
                edit(conf.rec);
            return SettingsOk(conf, NoPageRefuses);
        };
    }
    // A dialog that ends with Cancel (a changed record asks the scripted box).
    std::function<bool()> Cancel(std::function<void(ConfRecord&)> edit = {}) {
        return [this, edit] {
            conf.TakeSnapshot();
            if (edit)
                edit(conf.rec);
            // The rule may ask about saving, but whatever the answer, the dialog itself reports
            // false, which the loop takes as Cancel.
            SettingsCancel(conf, NoPageRefuses);
            return false;
        };
    }

    bool Run(bool force) { return ConfigureAndConnect(conf, processor, link, host, force); }

    int16_t CompleteOnDisk() const {
        CTrobConf again(dir.folder());
        return again.rec.complete;
    }

    conf_test::ScopedRegisterSettings settings;
    testing_support::TempDir dir;
    CTrobConf conf{dir.folder()};
    FakeLink link;
    FakeProcessor processor;
    ScriptedConnectHost host;
    testing_support::ScriptedPresenter boxes;
};

// The fakes keep their counts across both runs: the second dialog makes dialogs 2, while the call
// list belongs to the second run alone because the first reached no processor. Cancel on a
// complete record only closes the dialog, and the connection goes ahead.
TEST_F(ConnectLoopTest, CancellingTheFirstDialogEndsOnlyAnIncompleteRecord) {
    host.script.push_back(Cancel());
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_TRUE(processor.calls.empty());
    EXPECT_EQ(link.pauses, (std::vector<bool>{true, false}));

    MakeComplete();
    host.script.push_back(Cancel());
    EXPECT_TRUE(Run(true));
    EXPECT_EQ(host.dialogs, 2);
    EXPECT_EQ(processor.calls, (std::vector<std::string>{"InitLpfr", "Choose", "LoadTaxRates"}));
    EXPECT_EQ(link.starts, 1);
    EXPECT_FALSE(link.paused);
}

// InitVpfr as the sole call shows that a failed VPFR start stops the sequence before the LPFR is
// initialised or a processor chosen.
TEST_F(ConnectLoopTest, AFailedCertificateLoadShowsTheDialogAndCancelEnds) {
    MakeComplete();
    conf.rec.vpfrUsed = 1;
    processor.vpfrInit = false;
    boxes.answerBox(IDNO);  // the record lacks the VPFR's access code: complete changes
    host.script.push_back(Cancel());
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(processor.calls, std::vector<std::string>{"InitVpfr"});
}

// The record is complete, yet the link refuses it (a wrong year folder, a
// database that wants a newer register): Cancel must end the attempt
// whichever answer the save question gets.
TEST_F(ConnectLoopTest, ALinkThatCannotStartMarksTheRecordIncompleteAndCancelEnds) {
    for (int answer : {IDYES, IDNO}) {
        MakeComplete();
        link.startAnswer = false;
        host.dialogs = 0;
        boxes.answerBox(answer);
        // Checked from inside the dialog: the flag must be 0 on disk before the dialog opens, not
        // just after it closes. Cancel()() builds the scripted action and runs it at once.
        host.script.push_back([&] {
            EXPECT_EQ(CompleteOnDisk(), 0);
            return Cancel()();
        });
        EXPECT_FALSE(Run(false)) << answer;
        EXPECT_EQ(host.dialogs, 1) << answer;
        EXPECT_FALSE(link.paused);
    }
    EXPECT_EQ(boxes.boxes.back().text, u"Sačuvati unete izmene?");
}

// Forced, so the first dialog opens although the record is complete. Its OK leads to the failing
// link, the second dialog follows, and its Cancel ends the run; IDNO answers the save question,
// which comes although nothing was edited.
TEST_F(ConnectLoopTest, FromTheMenuALinkThatCannotStartShowsTwoDialogsThenEnds) {
    MakeComplete();
    link.startAnswer = false;
    boxes.answerBox(IDNO);
    host.script.push_back(Ok());
    host.script.push_back(Cancel());
    EXPECT_FALSE(Run(true));
    EXPECT_EQ(host.dialogs, 2);
}

// The failure comes after the settings loop has finished, so it is reported and ends the run
// instead of leading back to a dialog; none is scripted.
TEST_F(ConnectLoopTest, AProcessorWithoutTaxLabelsEndsTheLoop) {
    MakeComplete();
    processor.taxLabel = false;
    EXPECT_FALSE(Run(false));
    EXPECT_EQ(host.reported, std::vector<std::u16string>{u"Nije uspelo učitavanje poreskih stopa sa PFR-a."});
    EXPECT_EQ(link.starts, 1);  // the settings loop's only
}

TEST_F(ConnectLoopTest, APrinterThatCannotBeSelectedShowsTheDialogAgain) {
    MakeComplete();
    conf.rec.printerName.set(u"nema-takvog");
    host.printerAnswer = false;
    boxes.answerBox(IDOK);
    host.script.push_back(Cancel());
    EXPECT_FALSE(Run(false));
    // One box means the warning alone: Cancel on a record unchanged since the snapshot asks
    // nothing.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Nije uspela selekcija podrazumevanog štampača.");
    // 0xF0 keeps the icon bits of the type and drops the button set.
    EXPECT_EQ(boxes.boxes[0].type & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(host.dialogs, 1);

    // An empty name skips the selection, which is why the run succeeds though printerAnswer is
    // still false.
    conf.rec.printerName.set(u"");
    host.printers.clear();
    EXPECT_TRUE(Run(false));
    EXPECT_TRUE(host.printers.empty());
}

TEST_F(ConnectLoopTest, AStepThatThrowsIsReportedAndLeavesTheLinkRunning) {
    std::vector<std::u16string> reports;
    sys::ScopedErrorReporter reporter([&](const std::u16string& t) { reports.push_back(t); });
    struct Case {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"the dialog", [&] { host.script.push_back([]() -> bool { throw std::runtime_error("dialog"); }); }},
        {"the link", [&] {
             MakeComplete();
             link.onStart = [] { throw MLib::MFileException(5, u"MnCfg.dat"); };
         }},
    };
    for (const auto& c : cases) {
        // Cleared before arrange, since the link case sets it again through MakeComplete. The
        // dialog case needs it at 0: a complete record would connect without opening the dialog
        // that throws.
        conf.rec.complete = 0;
        link.onStart = nullptr;
        reports.clear();
        c.arrange();
        EXPECT_FALSE(Run(false)) << c.name;
        EXPECT_FALSE(link.paused) << c.name;
        EXPECT_EQ(reports.size(), 1u) << c.name;
    }
}

// The real processor client over the simulated local processor.
class ConnectLoopClientTest : public ::testing::Test {
protected:
    ConnectLoopClientTest() {
        // Members are built before this body, so lpfr exists although it is declared last. It is
        // started before its address is read for the record.
        lpfr.Start();
        MakeComplete(conf, sys::fromUtf8(lpfr.BaseUrl()));
    }

    bool Run() { return ConfigureAndConnect(conf, steps, link, host, false); }

    conf_test::ScopedRegisterSettings settings;
    testing_support::TempDir dir;
    CTrobConf conf{dir.folder()};
    ConfPfrHost pfrHost{conf};
    CTaxRateTable table;
    CPfrClient client{table, dir.folder()};
    PfrClientSteps steps{client, table};
    FakeLink link;
    ScriptedConnectHost host;
    testing_support::ScriptedPresenter boxes;
    processor_sim::SimServer lpfr{{}};
};

TEST_F(ConnectLoopClientTest, ACertificateThatCannotBeLoadedIsReportedAndCancelEnds) {
    ConfRecord& r = conf.rec;
    r.vpfrUsed = 1;
    r.vpfrUrl.set(u"https://127.0.0.1:1/");
    StoreScrambled(r.pac, u"PAC-1");
    r.certSource = 0;
    r.certFile.set(sys::fromUtf8((dir.path() / "nema.p12").string()));
    StoreScrambled(r.certPassword, u"lozinka");
    // Guards the scenario: with a field missing, the dialog would open for an incomplete record
    // and the certificate would not be tried.
    ASSERT_TRUE(conf.IsComplete());
    host.script.push_back([&] {
        conf.TakeSnapshot();
        SettingsCancel(conf, NoPageRefuses);
        return false;
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_FALSE(pfrHost.shown.empty());
    EXPECT_TRUE(lpfr.Requests().empty());  // the loop went no further
}

TEST_F(ConnectLoopClientTest, AProcessorThatDefinesNoTaxLabelEndsTheLoop) {
    lpfr.Logic().SetTaxRates({});
    EXPECT_FALSE(Run());
    EXPECT_EQ(host.reported, std::vector<std::u16string>{u"Nije uspelo učitavanje poreskih stopa sa PFR-a."});
    EXPECT_EQ(host.dialogs, 0);
}

TEST_F(ConnectLoopClientTest, ACompleteRecordConnectsWithoutADialog) {
    EXPECT_TRUE(Run());
    EXPECT_EQ(host.dialogs, 0);
    EXPECT_GT(table.definedCount, 0);
    EXPECT_EQ(link.starts, 2);
    EXPECT_TRUE(pfrHost.shown.empty());
}

// A first start on the real processor client: no configuration file, the
// cashier picks the accounting root, takes the only company and premises,
// uses the local processor alone and a PDF printer.
TEST(ConnectLoopFirstStart, ConfiguresConnectsAndSavesAPrivateRecord) {
    conf_test::ScopedRegisterSettings settings;
    testing_support::AcctDbYear db{2025, "2025"};
    std::filesystem::create_directories(sys::toUtf8(db.DataFolder()));
    db.Open();
    const int company = db.AddCompany({"Prodavnica"});
    db.AddPremises(company, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});

    processor_sim::SimServer lpfr{{}};
    lpfr.Start();
    testing_support::ScriptedPresenter boxes;
    boxes.answerBox(IDOK);  // no registry path
    CTrobConf conf(db.DataFolder());
    ASSERT_EQ(conf.businessYear, 2025);
    ConfPfrHost pfrHost(conf);
    CTaxRateTable table;
    CPfrClient client(table, db.DataFolder());
    PfrClientSteps steps(client, table);
    FakeLink link;
    ScriptedConnectHost host;
    const std::u16string printer = u"pdf:" + db.DataFolder();
    sys::ScopedFolderPicker picker(
        [&](const std::u16string&, const std::u16string&) { return std::optional(sys::fromUtf8((db.dir.path() / "vesbo").string())); });

    host.script.push_back([&] {
        settings::RegisterPage page(conf, db.Context(), link, {});
        page.Init();
        // Taken after Init and before the choices, so what follows counts as a change.
        conf.TakeSnapshot();
        // The picker returns the root folder; the page turns it into the folder of the business
        // year, the value checked in accountingPath below.
        page.Browse();
        page.values.registerNo = 2;
        auto processorPage = settings::LoadProcessorPage(conf.rec);
        processorPage.useChoice = 1;
        // Choosing the LPFR alone also has to move the primary choice off the VPFR; this step does
        // it, and the record then has vpfrPrimary 0.
        settings::NormaliseProcessorChoices(processorPage);
        processorPage.lpfrUrl = sys::fromUtf8(lpfr.BaseUrl());
        processorPage.pin = SecretText(u"1234");
        conf.rec.printerName.set(printer);
        return SettingsOk(conf, [&](bool validate) {
            // && stops at the first refusal: the processor page is not applied, and no processor
            // contacted by it, unless the register page returned 0.
            return page.Apply(validate, true, nullptr) == 0 &&
                   settings::ApplyProcessorPage(processorPage, conf, validate, true, steps) == 0;
        });
    });

    EXPECT_TRUE(ConfigureAndConnect(conf, steps, link, host, false));
    EXPECT_EQ(host.dialogs, 1);
    EXPECT_EQ(int(conf.rec.complete), 1);
    EXPECT_EQ(conf.rec.accountingPath.get(), db.YearFolder());
    EXPECT_EQ(int(conf.rec.registerNo), 2);
    EXPECT_EQ(int(conf.rec.vpfrUsed), 0);
    EXPECT_EQ(int(conf.rec.vpfrPrimary), 0);
    EXPECT_GT(table.definedCount, 0);
    EXPECT_EQ(link.starts, 2);  // once by the settings loop, once by the loop's own step
    EXPECT_EQ(host.printers, (std::vector<std::u16string>{printer, printer}));
    EXPECT_TRUE(pfrHost.shown.empty());

    struct stat st {};
    ASSERT_EQ(::stat(sys::toUtf8(conf.Path()).c_str(), &st), 0);
    // 0777 keeps the permission bits; 0600 lets the owner alone read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    CTrobConf onDisk(db.DataFolder());
    EXPECT_EQ(int(onDisk.rec.complete), 1);
    EXPECT_EQ(int(onDisk.rec.premisesId), 1);
}

}  // namespace
