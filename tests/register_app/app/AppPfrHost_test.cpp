// The application as the processor client's host: the configuration record
// read and written for the client, the refused-PIN mark in the register's
// settings, and the PIN prompt in front of the cashier.
#include <gtest/gtest.h>

#include <QLabel>

#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "fiscal_client/processor/PfrHost.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/CMyReg.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/dialogs/PinPrompt.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ScrambleText.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"
#include "tools/processor_sim/SimServer.h"

using namespace testing_support;
using processor_sim::Endpoint;

namespace {

// Method and target together decide the endpoint; the comparison adds 1 for a PIN request and 0
// for another.
size_t PinRequests(const processor_sim::SimServer& server) {
    size_t n = 0;
    for (const auto& r : server.Requests())
        n += processor_sim::EndpointOf(r.method, r.target) == Endpoint::Pin;
    return n;
}

// Each test gets its own data folder, settings folder and processor simulator. The application is
// not a member: tests construct it themselves, so they can look at the state before a record is
// loaded, or start a second application over the same settings.
class AppHost : public ::testing::Test {
protected:
    AppHost() {
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"Trob", u"/H", dir.folder()});
        lpfr.Start();
    }
    // This body runs before the members are destroyed, so the process-wide folder choice is
    // dropped while the temporary folder it names still exists.
    ~AppHost() override { MLib::ResetAppFolders(); }

    // A record as the settings dialog leaves it, with the secrets scrambled.
    std::unique_ptr<CTrobConf> Record(std::u16string_view pin) {
        auto conf = std::make_unique<CTrobConf>(dir.folder());
        conf->rec.lpfrUrl.set(sys::fromUtf8(lpfr.BaseUrl()));
        StoreScrambled(conf->rec.lpfrPin, pin);
        // Saved at once, so that a test which opens the folder with a second CTrobConf finds this
        // PIN on disk even when no later one is stored.
        conf->Save();
        return conf;
    }

    TempDir dir;
    TempDir settingsDir;
    // Has to follow settingsDir: members are built in declaration order and destroyed in reverse,
    // so the folder exists for as long as the redirection does.
    ScopedSettingsFolder settings{settingsDir.path()};
    ScriptedPresenter boxes;
    processor_sim::SimServer lpfr{{}};
};

TEST_F(AppHost, GivesTheRecordsProcessorValuesAndSecretsInClear) {
    CTrobApp app;
    EXPECT_TRUE(GetPfrHost().Config().lpfrUrl.empty()) << "nothing configured before the record is loaded";
    EXPECT_EQ(GetPfrHost().Secret(PfrSecret::Pac), u"");

    auto conf = std::make_unique<CTrobConf>(dir.folder());
    ConfRecord& r = conf->rec;
    r.vpfrUsed = 1;
    r.vpfrPrimary = 1;
    r.vpfrUrl.set(u"https://vpfr.example/");
    r.certSource = 1;
    r.certIssuer.set(u"Тест CA");
    r.certSerial.setRaw("01:a2:b3");
    r.certFile.set(u"/home/kasa/klijent.p12");
    r.lpfrUrl.set(u"http://127.0.0.1:7555/");
    // The three secrets differ, so a mix-up between the fields would show, and the ž checks that
    // scrambling carries a letter outside ASCII.
    StoreScrambled(r.pac, u"PAC123");
    StoreScrambled(r.certPassword, u"lozinka-ž");
    StoreScrambled(r.lpfrPin, u"1234");
    // The record moves into the application here; later checks reach it through app.Conf().
    app.SetConf(std::move(conf));

    const PfrConfig c = GetPfrHost().Config();
    EXPECT_TRUE(c.vpfrUsed);
    EXPECT_TRUE(c.vpfrPrimary);
    EXPECT_EQ(c.vpfrUrl, u"https://vpfr.example/");
    EXPECT_EQ(c.certSource, 1);
    EXPECT_EQ(c.certIssuer, u"Тест CA");
    EXPECT_EQ(c.certSerial, "01:a2:b3");
    EXPECT_EQ(c.certFile, u"/home/kasa/klijent.p12");
    EXPECT_EQ(c.lpfrUrl, u"http://127.0.0.1:7555/");
    EXPECT_EQ(GetPfrHost().Secret(PfrSecret::Pac), u"PAC123");
    EXPECT_EQ(GetPfrHost().Secret(PfrSecret::CertPassword), u"lozinka-ž");
    EXPECT_EQ(GetPfrHost().Secret(PfrSecret::LpfrPin), u"1234");
    EXPECT_EQ(GetPfrHost().StoredPinField(), app.Conf()->rec.lpfrPin.get());
    EXPECT_NE(GetPfrHost().StoredPinField(), u"1234") << "the field is the scrambled PIN";
}

TEST_F(AppHost, AStoredPinIsSavedScrambledAndARefusedOneLeavesTheRecord) {
    CTrobApp app;
    EXPECT_FALSE(GetPfrHost().StorePin(u"1234")) << "no record to store it in";
    app.SetConf(Record(u"0000"));
    // The cases run in order on one record: the first turns 0000 into 4321, and the two failures
    // after it must both leave that 4321 in place.
    struct Case { std::u16string pin; bool diskFull; bool stored; std::u16string kept; } cases[] = {
        {u"4321", false, true, u"4321"},
        {u"1234567890", false, false, u"4321"},  // longer than the field: refused, not cut
        {u"5555", true, false, u"4321"},         // not saved: the record keeps what the file has
    };
    std::vector<std::u16string> reports;
    // Created after the application, so it receives the error reports in the application's place
    // and no message box needs an answer.
    sys::ScopedErrorReporter reporter([&](const std::u16string& text) { reports.push_back(text); });
    for (const auto& c : cases) {
        {
            // The fault ends with this inner block, because the checks below open the record file
            // again. It is optional so that the other cases save without one.
            std::optional<ScopedFileFaults> full;
            if (c.diskFull)
                full.emplace(FileCall::Write, 1, ENOSPC);
            EXPECT_EQ(GetPfrHost().StorePin(c.pin), c.stored) << sys::toUtf8(c.pin);
        }
        EXPECT_EQ(reports.size(), c.diskFull ? 1u : 0u) << "a failed save is reported";
        reports.clear();
        EXPECT_EQ(GetPfrHost().Secret(PfrSecret::LpfrPin), c.kept);
        // A fresh CTrobConf reads the file, so a PIN changed in memory but not saved, or the
        // reverse, is caught by comparing both with the same expected value.
        CTrobConf onDisk(dir.folder());
        EXPECT_EQ(ScrambleText(onDisk.rec.lpfrPin.get(), kUnscramble), c.kept) << "saved";
    }
}

TEST_F(AppHost, TheRefusedPinMarkIsKeptInTheRegistersSettings) {
    {
        CTrobApp app;
        EXPECT_EQ(GetPfrHost().RejectedPinMark(), "");
        GetPfrHost().SetRejectedPinMark("2100 abcd");
    }
    // The first application is gone by now, so the mark can come only from the stored settings.
    MLib::CMyReg reg;
    reg.SetKeyPath(MLib::kRegistryCompany, u"Trob", 0);
    EXPECT_EQ(reg.GetString(u"Settings", u"RejectedPinMark"), u"2100 abcd");
    CTrobApp app;
    EXPECT_EQ(GetPfrHost().RejectedPinMark(), "2100 abcd") << "it survives a restart";
    GetPfrHost().SetRejectedPinMark("");
    EXPECT_EQ(GetPfrHost().RejectedPinMark(), "");

    reg.WriteString(u"Settings", u"CertStoreFolder", u"/srv/kasa/certs");
    reg.WriteString(u"Settings", u"ExtraTrustAnchor", u"/srv/kasa/ca.pem");
    // Both values are written before this application is constructed, so the checks hold whether
    // it reads them at its start or when asked.
    CTrobApp fresh;
    EXPECT_EQ(GetPfrHost().CertStoreFolder(), "/srv/kasa/certs");
    EXPECT_EQ(GetPfrHost().ExtraTrustAnchor(), "/srv/kasa/ca.pem");
}

// The whole way from a refused stored PIN to the cashier: the client never
// sends the refused PIN again, the prompt shows why it asks, and a typed PIN
// the processor accepts is the record's from then on.
TEST_F(AppHost, ARefusedPinBringsUpThePromptAndTheTypedOneIsStored) {
    // The processor's PIN is 1234 and the record starts with 0000. Typing 1234 sends one PIN
    // request and replaces the stored PIN; typing 5555 sends one and changes nothing; Esc sends
    // none.
    struct Case { bool typeRight; bool cancel; size_t pinsSent; std::u16string stored; } cases[] = {
        {true, false, 1, u"1234"},
        {false, false, 1, u"0000"},  // refused again: no second prompt
        {false, true, 0, u"0000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typeRight << c.cancel);
        // One simulator serves all three cases, so the limit is set far above the number of wrong
        // PINs they send between them.
        lpfr.Logic().SetWrongPinLimit(1000);
        lpfr.Logic().SetPin("1234");
        CTrobApp app;
        app.SetConf(Record(u"0000"));
        // The mark is kept in the settings and outlasts the application of the previous case; left
        // there, it would already be set before this case's first check.
        GetPfrHost().SetRejectedPinMark("");
        CTaxRateTable table;
        CPfrClient client(table);
        ScopedProcessorStateSource state(&client);
        client.InitLpfr();
        // This first check meets the refusal of the stored 0000 and leaves the mark; the second
        // check below finds it and asks the cashier.
        EXPECT_FALSE(client.CheckLpfr(true));
        EXPECT_FALSE(GetPfrHost().RejectedPinMark().empty());
        // Drops the requests of the first check, which may hold 0000, so that the count and the
        // bodies examined below belong to the second check alone.
        lpfr.ClearRequests();

        int prompts = 0;
        QString reason;
        // Installed before the check, because the prompt is modal and the call cannot return until
        // this callback has closed it. The reason is copied out first, as the prompt may be gone
        // afterwards.
        onNextModal<CPinPrompt>([&](CPinPrompt* prompt) {
            ++prompts;
            reason = plat::findControlAs<QLabel>(prompt, CPinPrompt::kReasonId)->text();
            typeText(c.typeRight ? "1234" : "5555");
            typeKey(c.cancel ? Qt::Key_Escape : Qt::Key_Return);
        });
        // Queued ahead for the boxes the check may show; how many of the three answers are used is
        // not asserted.
        for (int i = 0; i < 3; ++i)
            boxes.answerBox(IDOK);
        client.CheckLpfr(false);

        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(reason, "LPFR: greška: 2100 Netačan PIN kod.");
        EXPECT_EQ(PinRequests(lpfr), c.pinsSent);
        for (const auto& r : lpfr.Requests())
            EXPECT_NE(r.body, "\"0000\"") << "the refused PIN went out again";
        CTrobConf onDisk(dir.folder());
        EXPECT_EQ(ScrambleText(onDisk.rec.lpfrPin.get(), kUnscramble), c.stored);
        // The stored PIN stays rejected after a second refusal and after Esc alike; an accepted
        // PIN is what lifts the rejection.
        EXPECT_EQ(client.StoredPinRejected(), !c.typeRight);
        client.ChooseProcessor(false, true, false);
        EXPECT_EQ(app.MainFrame().StatusBar().PaneText(CMainFrame::kProcessorPane),
                  c.typeRight ? "LPFR" : "NO PFR");
        // Lets queued events run while this case's client and application still exist.
        QApplication::processEvents();
    }
}

}  // namespace
