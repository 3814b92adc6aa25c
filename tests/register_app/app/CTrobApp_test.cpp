/*
 * Runs the application object on a temporary data folder with scripted message boxes, and checks
 * the roles it holds while it lives. Once constructed it is what GetTrobApp returns, the processor
 * client's host and the receiver of standard error reports; after its destruction it is none of
 * these. Messages from the register and from the client take one path with two outlets, a box and
 * the log file, chosen for each message. Tests that read the log close it first.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fiscal_client/processor/PfrHost.h"
#include "fiscal_client/processor/ProcessorState.h"
#include "foundation/mlib/AppFolders.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/dialogs/PinPrompt.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

// An application whose data folder is a fresh one.
class TrobApp : public ::testing::Test {
protected:
    TrobApp() {
        // Folders resolved by an earlier test are forgotten before the new command line names this
        // test's own folder after /H.
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"Trob", u"/H", dir.folder()});
    }
    ~TrobApp() override { MLib::ResetAppFolders(); }

    std::string LogBytes() const {
        std::ifstream in(dir.path() / "Log.txt", std::ios::binary);
        // Stream buffer iterators take the bytes raw, whitespace included. A missing file gives an
        // empty string, so the absence of a text proves something only next to a text that is
        // found.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    TempDir dir;
    ScriptedPresenter boxes;
};

TEST_F(TrobApp, NoActiveDocumentWithoutAReceiptWindow) {
    CTrobApp app;
    EXPECT_EQ(GetTrobApp(), &app);
    EXPECT_EQ(app.GetActiveDocument(), nullptr);
    EXPECT_EQ(app.GetActiveListView(), nullptr);

    // These addresses point at no object: they may be compared but never dereferenced. The null
    // pair below takes them back while the application still lives.
    auto* doc = reinterpret_cast<CTrobDoc*>(0x10);
    auto* view = reinterpret_cast<CTrobLstView*>(0x20);
    app.SetReceiptWindow(doc, view);
    EXPECT_EQ(app.GetActiveDocument(), doc);
    EXPECT_EQ(app.GetActiveListView(), view);
    app.SetReceiptWindow(nullptr, nullptr);
    EXPECT_EQ(app.GetActiveDocument(), nullptr);
}

TEST_F(TrobApp, StandsAsTheProcessorHostForItsLifetime) {
    {
        CTrobApp app;
        EXPECT_EQ(app.MainFrame().windowTitle(), "Trob");
        EXPECT_FALSE(app.MainFrame().isVisible());
        GetPfrHost().SetProcessorIndicator(kLpfr);
        EXPECT_EQ(app.MainFrame().StatusBar().PaneText(CMainFrame::kProcessorPane), "LPFR");
        GetPfrHost().SetProcessorIndicator(kNoProcessor);
        EXPECT_EQ(app.MainFrame().StatusBar().PaneText(CMainFrame::kProcessorPane), "NO PFR");
    }
    EXPECT_EQ(GetTrobApp(), nullptr);
    // GetPfrHost can still be called with no application alive; AskPin then answers with no value.
    EXPECT_FALSE(GetPfrHost().AskPin(u"x").has_value()) << "no host: no PIN can be asked";
}

TEST_F(TrobApp, ThePinPromptIsTheClientsPinAsker) {
    CTrobApp app;
    // Escape discards the typed 4321 and gives no value at all, which a caller can tell from an
    // empty PIN.
    struct Case { const char* typed; bool confirm; std::optional<std::u16string> want; } cases[] = {
        {"4321", true, u"4321"},
        {"4321", false, std::nullopt},  // Escape
    };
    for (const auto& c : cases) {
        QString reason;
        onNextModal<CPinPrompt>([&](CPinPrompt* prompt) {
            // Read as a generic property, so the check does not depend on which widget class shows
            // the reason.
            reason = plat::findControlAs<QWidget>(prompt, CPinPrompt::kReasonId)->property("text").toString();
            EXPECT_EQ(prompt->parentWidget(), &app.MainFrame());
            typeText(c.typed);
            typeKey(c.confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
        EXPECT_EQ(GetPfrHost().AskPin(u"LPFR: greška: 2100 Netačan PIN kod."), c.want) << c.typed;
        EXPECT_EQ(reason, "LPFR: greška: 2100 Netačan PIN kod.");
    }

    int asked = 0;
    // A replacement asker takes over from the prompt completely: no modal handler is set up here,
    // and the answer comes straight from the lambda.
    app.SetPinAsker([&](std::u16string_view) { ++asked; return std::u16string(u"1"); });
    EXPECT_EQ(GetPfrHost().AskPin(u"r"), u"1");
    EXPECT_EQ(asked, 1);
}

TEST_F(TrobApp, ReportMessageAndTheClientsMessagesShareTheLog) {
    CTrobApp app;
    // One answer is enough for the three messages below: the first is shown and logged, the second
    // only logged, the third neither, so the box count stays at 1.
    boxes.answerBox(IDOK);
    app.ReportMessage(u"Nije uspelo učitavanje poreskih stopa sa PFR-a.", false, true, kSeverityError, true);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_NE(boxes.boxes[0].text.find(u"Nije uspelo učitavanje poreskih stopa sa PFR-a."), std::u16string::npos);

    GetPfrHost().ShowMessages(MakeMsgList(u"Tiho", true, false, kSeverityWarning, true));
    EXPECT_EQ(boxes.boxes.size(), 1u) << "a silent message is only logged";
    app.ReportMessage(u"Nigde", true, false, kSeverityNone, false);
    EXPECT_EQ(boxes.boxes.size(), 1u);

    // Closing the log makes sure its text has reached the file before LogBytes opens it
    // separately.
    app.Messages().Log().Close();
    const std::string log = LogBytes();
    // The log holds UTF-16 with the low byte first, so the searched text is turned into the same
    // bytes: T becomes 54 00.
    EXPECT_NE(log.find(utf16le(u"poreskih stopa")), std::string::npos);
    EXPECT_NE(log.find(utf16le(u"Tiho")), std::string::npos);
    EXPECT_EQ(log.find(utf16le(u"Nigde")), std::string::npos) << "not for the log";
}

// Nothing else shows the standard error report of an exception (a file
// error, a command that failed): while the application runs it is shown and
// logged, and it is the application's no longer once it is gone.
TEST_F(TrobApp, TheStandardErrorReportIsShownAndLoggedWhileItRuns) {
    {
        CTrobApp app;
        boxes.answerBox(IDOK);
        sys::reportError(u"Datoteka TrRb.dat nije otvorena.");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(u"Datoteka TrRb.dat nije otvorena."), std::u16string::npos);
        app.Messages().Log().Close();
        EXPECT_NE(LogBytes().find(utf16le(u"TrRb.dat nije otvorena")), std::string::npos);
    }
    std::vector<std::u16string> reports;
    // Installed only after the application is gone. It receives the one report, while the box
    // count left at 1 shows that the application no longer answers.
    sys::ScopedErrorReporter reporter([&](const std::u16string& text) { reports.push_back(text); });
    sys::reportError(u"Posle");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
