/*
 * Runs CTrobApp's InitInstance on small made-up data folders and checks the exit status, the
 * restarts asked for and the message boxes. Data() makes the folder and puts it on the command
 * line, so it has to come before Start(), which swaps in a launcher that records instead of
 * starting a program. Answers to expected boxes are queued before the start. The last test needs
 * none of this and sends the main window the single-instance probe directly.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>
#include <filesystem>

#include "foundation/mlib/AppFolders.h"
#include "foundation/users/CUser.h"
#include "platform/qt/SingleInstance.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/app/CTrobApp.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"

using namespace testing_support;

namespace {

// Start-ups that end before the configuration: the data folder is dir/<name>,
// the clock stands in June 2024, the runtime folder is the test's own.
class TrobStartup : public ::testing::Test {
protected:
    TrobStartup() {
        // A runtime folder is expected to be open to its owner alone, so the mode is replaced with
        // 0700, not added to.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        // Kept before the override, since the destructor puts it back for the tests that follow in
        // the same process.
        previousRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
    }
    ~TrobStartup() override {
        MLib::ResetAppFolders();
        qputenv("XDG_RUNTIME_DIR", previousRuntime_);
    }

    std::filesystem::path Data(const char* name, std::initializer_list<const char*> subfolders) {
        const auto data = dir.path() / name;
        for (const char* sub : subfolders)
            std::filesystem::create_directories(data / sub);
        // Covers an empty subfolder list, where the loop creates nothing; otherwise the folder
        // exists already and the call does nothing.
        std::filesystem::create_directories(data);
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"trob", u"/H", sys::fromUtf8(data.string())});
        return data;
    }

    struct Launch {
        QString program;
        QStringList args;
    };
    // The launches argument is what the launcher reports back: false plays a restart that failed.
    // Each request is appended to launched either way, so a test that starts more than once has to
    // clear the list itself.
    std::optional<int> Start(CTrobApp& app, bool launches = true) {
        app.SetLauncher([this, launches](const QString& program, const QStringList& args) {
            launched.push_back({program, args});
            return launches;
        });
        return app.InitInstance(user, {});
    }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> texts;
        for (const auto& b : boxes.boxes)
            texts.push_back(b.text);
        return texts;
    }

    TempDir dir;
    TempDir settingsDir;
    // Takes its path from settingsDir, so it must stay declared after it; it is then also
    // destroyed first.
    ScopedSettingsFolder settings{settingsDir.path()};
    ScriptedPresenter boxes;
    // 1718000000 is 10 June 2024, 06:13 UTC, far enough from New Year that the calendar year is
    // 2024 in every time zone.
    sys::ScopedClock june2024{[] { return int64_t(1718000000); }};
    users::CUser user;
    std::vector<Launch> launched;

private:
    QByteArray previousRuntime_;
};

// Just "2021" and "2024" count as years. "02025" would win if names were merely read as numbers,
// and "2024.old" if a leading year were enough.
TEST_F(TrobStartup, RestartsTheRunningProgramInTheNewestYearAndNeverListens) {
    const auto data = Data("Trob", {"2021", "2024", "2024.old", "02025"});
    CTrobApp app;
    EXPECT_EQ(Start(app), 1);
    ASSERT_EQ(launched.size(), 1u);
    // The link /proc/self/exe resolves to the running binary, here the test program itself.
    EXPECT_EQ(launched[0].program, QFileInfo("/proc/self/exe").canonicalFilePath());
    EXPECT_EQ(launched[0].args, QStringList({"/H", QString::fromStdString((data / "2024").string())}));
    EXPECT_TRUE(boxes.boxes.empty()) << "2024 is the calendar year: no difference reported";
    // A parent about to restart must not answer its child's probe.
    EXPECT_FALSE(std::filesystem::exists(plat::SingleInstanceSocket("Trob").toStdString()));
}

// A starts the 2021 folder but reports the difference first, B has the right year and a launcher
// that fails, and C has no folder named as a year, so nothing is launched.
TEST_F(TrobStartup, ReportsAYearDifferenceAFailedRestartAndAFolderWithoutYears) {
    struct Case {
        const char* folder;
        std::initializer_list<const char*> subfolders;
        bool launches;
        std::vector<std::u16string> wantBoxes;
        size_t wantLaunches;
    } cases[] = {
        {"A", {"2021"}, true, {u"Kalendarska godina (2024) se razlikuje od poslovne godine PC Trobe (2021)"}, 1},
        {"B", {"2024"}, false, {}, 1},  // the failure's text is checked below
        {"C", {"2024.old", "20x4"}, true, {u"Greška: folder baze podataka ne predstavlja poslovnu godinu."}, 0},
    };
    for (const auto& c : cases) {
        boxes.boxes.clear();
        launched.clear();
        const auto data = Data(c.folder, c.subfolders);
        // One answer per expected box, plus one for the failed restart: B lists no boxes but gets
        // 0 + 1 = 1 answer.
        for (size_t i = 0; i < c.wantBoxes.size() + (c.launches ? 0 : 1); ++i)
            boxes.answerBox(IDOK);
        CTrobApp app;
        EXPECT_EQ(Start(app, c.launches), 1) << c.folder;
        EXPECT_EQ(launched.size(), c.wantLaunches) << c.folder;
        auto texts = BoxTexts();
        if (!c.launches) {
            ASSERT_EQ(texts.size(), 1u) << c.folder;
            EXPECT_NE(texts[0].find(u"Nije uspelo pokretanje programa u folderu " +
                                    sys::fromUtf8((data / "2024").string())),
                      std::u16string::npos)
                << sys::toUtf8(texts[0]);
            continue;
        }
        // An error box carries the message list's closing line after the text.
        ASSERT_EQ(texts.size(), c.wantBoxes.size()) << c.folder;
        for (size_t i = 0; i < texts.size(); ++i)
            EXPECT_EQ(texts[i].rfind(c.wantBoxes[i], 0), 0u) << sys::toUtf8(texts[i]);
    }
}

// The data folder is itself named as the current year and is empty, so no restart is asked for and
// the start goes on until the missing file stops it.
TEST_F(TrobStartup, EndsWithStatusOneWithoutTheBuyerCodes) {
    Data("2024", {});
    boxes.answerBox(IDOK);  // the buyer codes' reports
    boxes.answerBox(IDOK);
    CTrobApp app;
    EXPECT_EQ(Start(app), 1);
    EXPECT_TRUE(launched.empty());
    const auto texts = BoxTexts();
    // Looks through all the texts, so the test does not depend on which of the reports names the
    // file.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::u16string& t) { return t.find(u"SifIdKupca.dat") != t.npos; }));
}

// A value of the register's settings file that the configuration cannot use
// ends the start with its report, before anything else is read.
TEST_F(TrobStartup, AnUnusableProcessorAddressInTheSettingsFileEndsTheStart) {
    // A folder named 2024 again, so the start is not ended by the year check and gets as far as
    // the settings file.
    const auto data = Data("2024", {});
    std::filesystem::create_directories(settings.user() / "Lumvar");
    writeFileBytes(settings.user() / "Lumvar" / "Trob.ini", "[Settings]\nVpfrUrl=http://vpfr.test/\n");
    boxes.answerBox(IDOK);
    CTrobApp app;
    EXPECT_EQ(Start(app), 1);
    const auto texts = BoxTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(u"VpfrUrl"), std::u16string::npos) << sys::toUtf8(texts[0]);
    EXPECT_FALSE(std::filesystem::exists(data / "TrobCfg.dat")) << "no record made with it";
}

}  // namespace

#include "platform/qt/WindowMessage.h"
#include "register_app/app/CMainFrame.h"

namespace {

// sendMessage hands back the window's own answer, which must equal the constant that the probing
// side shares.
TEST(CMainFrameProbe, AnswersTheSingleInstanceProbeWithTheSharedValue) {
    CMainFrame frame;
    EXPECT_EQ(plat::sendMessage(&frame, plat::msg::kProbe), std::intptr_t(plat::kSingleInstanceAnswer));
}

}  // namespace
