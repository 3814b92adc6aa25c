// The settings dialog driven by keys, offscreen: the page protocol, OK and
// Cancel, the pages' checks and what reaches the record on disk. The
// accounting database is the fixture's; the link and the processor client
// are fakes (their own rules are tested with the page logic).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <filesystem>
#include <memory>
#include <optional>

#include "fiscal_client/processor/CTaxRateTable.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/PrintTarget.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/dialogs/settings/AboutDlg.h"
#include "register_app/dialogs/settings/CHyperLink.h"
#include "register_app/dialogs/settings/CTabedWndCtrl.h"
#include "register_app/dialogs/settings/PrinterConfDlg.h"
#include "register_app/dialogs/settings/SettingsDlg.h"
#include "register_app/settings/CTrobConf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/register_app/settings/SettingsFakes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

using namespace testing_support;
using settings_test::FakeLink;
using settings_test::FakeProcessor;

// An 80 mm roll at 203 dpi without unprintable edges.
std::unique_ptr<plat::PrintTarget> Roll() {
    // At 203 dots to the inch, 639 dots are 639 / 203 * 25.4, or about 80 mm.
    return std::make_unique<plat::ImagePrintTarget>(203, QSize(639, 2000), QMargins());
}

// An empty string when no balloon is open, so a missing message fails the comparison instead of
// reading past an empty list.
QString LastBalloon() {
    const auto open = CBalloonMsgWnd::openBalloons();
    return open.isEmpty() ? QString() : open.back()->text();
}

// Used between steps too, so that LastBalloon() cannot return the message of an earlier step.
void CloseBalloons() {
    for (auto* b : CBalloonMsgWnd::openBalloons())
        delete b;
}

class SettingsDlgTest : public ::testing::Test {
protected:
    // Prepares a database with one company and one premises, and a record that points at them. The
    // premises need the company's id, and the record needs both, so the order is fixed. The record
    // is saved at the end, which makes the file and the memory agree before a dialog opens.
    SettingsDlgTest() {
        std::filesystem::create_directories(sys::toUtf8(db.DataFolder()));
        db.Open();
        company = db.AddCompany({"Prodavnica"});
        premises = db.AddPremises(company, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
        conf.emplace(db.DataFolder());
        ConfRecord& r = conf->rec;
        // The path goes in as raw bytes, so it is converted to code page 1250 first.
        r.accountingPath.setRaw(MLib::Utf16ToCp1250(db.YearFolder()));
        r.companyId = company;
        r.premisesId = premises;
        r.vpfrUsed = 0;
        r.vpfrPrimary = 0;
        r.lpfrUrl.set(u"http://127.0.0.1:1");
        r.complete = 1;
        conf->Save();
        // Nothing here reaches the desktop: an opened address is only noted down, the printer is
        // the roll above, and the print setup and the file picker act as if cancelled. Tests
        // replace single choosers as they need.
        choosers.openUrl = [this](const QUrl& url) { opened.push_back(url.toString()); };
        choosers.openPrinter = [] { return Roll(); };
        choosers.measurer = [](const PrintFontRec& f) { return f.width; };  // fonts as wide as asked
        choosers.printSetup = [](QWidget*) { return false; };
        choosers.certificateFile = [](QWidget*, const QString&) { return std::optional<QString>(); };
    }
    // The dialog is destroyed by hand so that the balloons are cleared after it has gone. They are
    // kept for the whole program and would otherwise be seen by the next test.
    ~SettingsDlgTest() override {
        dialog.reset();
        CloseBalloons();
    }

    // Can be called again within a test. Each call makes a new dialog on the same conf, so values
    // put into conf->rec beforehand, saved or not, are what the dialog shows.
    SettingsDlg& Open() {
        context.emplace(SettingsContext{*conf, db.Context(), link, processor, table, choosers});
        dialog = std::make_unique<SettingsDlg>(*context);
        showActive(dialog.get());
        return *dialog;
    }

    QWidget* Page(int index) const { return dialog->Tabs().Page(index); }
    // The page is needed as well as the id, because ids repeat between pages: 1191 is a text field
    // on page 1 and a button on page 2. A missing control fails the test with both numbers, yet
    // the caller still receives null.
    template <class T>
    T* Ctl(int page, int id) const {
        T* c = plat::findControlAs<T>(Page(page), id);
        EXPECT_NE(c, nullptr) << page << " " << id;
        return c;
    }
    // Goes through the keyboard, so the field's input limits apply as they do for a user.
    // Selecting everything first makes the text replace the old value.
    void Type(int page, int id, const QString& text) {
        auto* edit = Ctl<QLineEdit>(page, id);
        edit->setFocus();
        edit->selectAll();
        typeText(text);
    }
    // The raw content of the record's file, for proving that a refused or failed save left it as
    // it was.
    std::string FileBytes() const { return testing_support::fileBytes(sys::toUtf8(conf->Path())); }

    conf_test::ScopedRegisterSettings settings;
    AcctDbYear db{2025, "2025"};
    int company = 0, premises = 0;
    std::optional<CTrobConf> conf;
    FakeLink link;
    FakeProcessor processor;
    CTaxRateTable table;
    SettingsChoosers choosers;
    std::vector<QString> opened;
    ScriptedPresenter boxes;
    // Declared after the objects it is made from and before the dialog made from it, so each one
    // outlives its user when the fixture is destroyed.
    std::optional<SettingsContext> context;
    std::unique_ptr<SettingsDlg> dialog;
};

TEST_F(SettingsDlgTest, OpensWithFivePagesAndTheRecordFound) {
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Podešavanja");
    ASSERT_EQ(dialog->Tabs().count(), 5);
    const char* captions[] = {"Trob", "PFR", "Štampač", "Poreske stope", "O programu"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dialog->Tabs().tabText(i), QString::fromUtf8(captions[i]));
    // The names come from the database, looked up by the ids in the record.
    EXPECT_EQ(Ctl<QLabel>(0, 1182)->text(), "Prodavnica");
    EXPECT_EQ(Ctl<QLabel>(0, 1184)->text(), "Radnja 1");
    EXPECT_FALSE(Ctl<QPushButton>(0, 1183)->isEnabled());
    EXPECT_FALSE(Ctl<QPushButton>(0, 1185)->isEnabled());
}

TEST_F(SettingsDlgTest, ATabChangeAppliesTheLeavingPageWithoutChecks) {
    Open();
    Type(0, 1186, "0");  // out of range: taken all the same
    // Leaving page 0 stores its values unchecked: the register number becomes 0 and no balloon
    // opens, but complete drops from 1 to 0.
    dialog->Tabs().setCurrentIndex(2);
    EXPECT_EQ(int(conf->rec.registerNo), 0);
    EXPECT_EQ(int(conf->rec.complete), 0);
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().isEmpty());
}

TEST_F(SettingsDlgTest, CancelAsksOnlyWhenTheRecordChanged) {
    Open();
    // Nothing was edited, so Cancel must close without a question.
    dialog->reject();
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);

    // No comes before Yes on purpose: Yes writes 7 to the file, after which the 1 expected by the
    // other case would be gone.
    struct Case {
        int answer;
        short wantOnDisk;
    } cases[] = {{IDNO, 1}, {IDYES, 7}};
    for (const auto& c : cases) {
        Open();
        Type(0, 1186, "7");
        boxes.answerBox(c.answer);
        dialog->reject();
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_EQ(boxes.boxes.back().text, u"Sačuvati unete izmene?");
        // Yes saves the changes, but the dialog still ends as cancelled.
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(int(conf->rec.registerNo), c.answer == IDYES ? 7 : 1);
        // A second object reads the record from disk, so this checks the file and not the memory.
        EXPECT_EQ(int(CTrobConf(db.DataFolder()).rec.registerNo), c.wantOnDisk);
    }
}

TEST_F(SettingsDlgTest, ARejectingPageOnOkBringsItselfForwardAndRestoresTheSnapshot) {
    const std::string before = FileBytes();
    Open();
    Type(0, 1186, "0");
    dialog->Tabs().setCurrentIndex(2);
    // The tab change has already put the 0 into the record. The 1 found after OK can therefore
    // only come from the snapshot being restored.
    ASSERT_EQ(int(conf->rec.registerNo), 0);
    plat::findControlAs<QPushButton>(dialog.get(), IDOK)->click();
    // Page 2 was in front, so OK also checks pages that are not showing and switches to the one
    // that refuses.
    EXPECT_EQ(dialog->Tabs().currentIndex(), 0);
    EXPECT_EQ(LastBalloon(), "Potrebno je uneti broj u opsegu od 1 do 99");
    EXPECT_EQ(int(conf->rec.registerNo), 1);  // the snapshot
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(SettingsDlgTest, OkWithValidPagesCompletesAndSavesTheRecord) {
    Open();
    Type(0, 1186, "2");
    auto* ok = plat::findControlAs<QPushButton>(dialog.get(), IDOK);
    // Return is pressed on the OK button itself; inside a page it would press nothing.
    ok->setFocus();
    typeKey(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    const CTrobConf onDisk(db.DataFolder());
    EXPECT_EQ(int(onDisk.rec.complete), 1);
    EXPECT_EQ(int(onDisk.rec.registerNo), 2);
    // Accepting the dialog reaches the link exactly once, with false.
    EXPECT_EQ(link.connects, std::vector<bool>{false});
}

// A disk that refuses the record: the error is reported by the save, not
// let through the event loop; OK leaves the dialog open on the snapshot.
TEST_F(SettingsDlgTest, ARecordThatCannotBeSavedKeepsTheDialogOpen) {
    const std::string before = FileBytes();
    Open();
    Type(0, 1186, "2");
    std::vector<std::u16string> reports;
    // In place before the first failing save, so that it collects the report of each attempt.
    sys::ScopedErrorReporter reporter([&](const std::u16string& t) { reports.push_back(t); });
    {
        // Every write fails as on a full disk until the block ends, so both attempts to save fail:
        // the one by OK and the one by Yes after Cancel.
        ScopedFileFaults full(FileCall::Write, 1, ENOSPC, FaultRepeat::FromThenOn);
        plat::findControlAs<QPushButton>(dialog.get(), IDOK)->click();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(int(conf->rec.registerNo), 1);
        // The record is back at 1 but the field still holds 2, so Cancel finds a change and asks.
        // Yes tries to save again and is reported a second time, and this time the dialog closes
        // all the same.
        boxes.answerBox(IDYES);
        dialog->reject();
    }
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(FileBytes(), before);
}

// Enter inside a page presses nothing; Esc inside a page, reached with
// Ctrl+Tab as a keyboard user does, is the dialog's Cancel.
TEST_F(SettingsDlgTest, EnterInsideAPagePressesNothingAndEscapeCancels) {
    for (int page : {0, 1, 2}) {
        Open();
        for (int i = 0; i < page; ++i)
            typeKey(Qt::Key_Tab, Qt::ControlModifier);
        ASSERT_EQ(dialog->Tabs().currentIndex(), page);
        // One text field from each of the three pages, since each page could treat the keys in its
        // own way.
        QWidget* field = Ctl<QLineEdit>(page, page == 0 ? 1186 : page == 1 ? 1197 : 1542);
        field->setFocus();
        typeKey(Qt::Key_Return);
        EXPECT_TRUE(dialog->isVisible()) << page;
        // Checked apart from the dialog: a page that closed itself on Enter would leave the dialog
        // standing around an empty tab.
        EXPECT_TRUE(Page(page)->isVisible()) << page;
        typeKey(Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible()) << page;
        EXPECT_EQ(dialog->result(), QDialog::Rejected) << page;
    }
    // No value was changed in any round, so none of the three cancels may ask about saving.
    EXPECT_TRUE(boxes.boxes.empty());
}

// The share is away when the dialog opens: the stored company and premises
// survive a tab change and a Cancel answered Yes; OK is refused.
TEST_F(SettingsDlgTest, AnUnreachableDatabaseKeepsCompanyAndPremisesOnDisk) {
    // The folder is moved after the record was saved, so the path in the record now leads nowhere.
    std::filesystem::rename(db.YearPath(), db.dir.path() / "moved");
    Open();
    EXPECT_EQ(LastBalloon(), "Knjigovodstvena baza podataka nije pronađena na putanji.");
    dialog->Tabs().setCurrentIndex(1);
    boxes.answerBox(IDYES);
    Type(0, 1186, "3");
    dialog->reject();
    const CTrobConf onDisk(db.DataFolder());
    // The ids must survive although the page could not look them up; writing empty ones would lose
    // the user's choice.
    EXPECT_EQ(int(onDisk.rec.companyId), company);
    EXPECT_EQ(int(onDisk.rec.premisesId), premises);

    Open();
    // Opening has already shown this same message. It is cleared so that the text found after OK
    // must come from OK's own refusal.
    CloseBalloons();
    plat::findControlAs<QPushButton>(dialog.get(), IDOK)->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(LastBalloon(), "Knjigovodstvena baza podataka nije pronađena na putanji.");
}

TEST_F(SettingsDlgTest, TheQuantityChecksEnableEachOther) {
    Open();
    auto* autoQuantity = Ctl<QCheckBox>(0, 1187);
    auto* prefixOnly = Ctl<QCheckBox>(0, 1188);
    auto* prefix = Ctl<QLineEdit>(0, 1189);
    EXPECT_FALSE(prefixOnly->isEnabled());
    EXPECT_FALSE(prefix->isEnabled());
    // Space toggles the check box that has the focus. The first box enables the second, and the
    // second enables the prefix field, so they have to be ticked in this order.
    autoQuantity->setFocus();
    typeKey(Qt::Key_Space);
    EXPECT_TRUE(prefixOnly->isEnabled());
    EXPECT_FALSE(prefix->isEnabled());
    prefixOnly->setFocus();
    typeKey(Qt::Key_Space);
    EXPECT_TRUE(prefix->isEnabled());
    Type(0, 1189, "13");
    // With false the pages are stored without checks. Both boxes ticked give quantity mode 2, and
    // the prefix is stored as 13.
    ASSERT_TRUE(dialog->Tabs().ApplyAll(false));
    EXPECT_EQ(int(conf->rec.quantityMode), 2);
    EXPECT_EQ(int(conf->rec.scannerPrefix), 13);

    autoQuantity->setFocus();
    typeKey(Qt::Key_Space);  // clears both, the prefix 0 and disabled
    EXPECT_FALSE(prefixOnly->isChecked());
    EXPECT_EQ(prefix->text(), "0");
    // The values 0 and 10000 lie just outside the range of 1 to 9999, one on each side; 30 lies
    // inside it.
    Type(0, 1199, "0");
    // A page answers the apply message with 0 when it accepts and -1 when it refuses; the 1 asks
    // for the checks.
    EXPECT_EQ(plat::sendMessage(Page(0), plat::msg::kApplyPage, 1), -1);
    EXPECT_EQ(LastBalloon(), "Potrebno je uneti broj u opsegu od 1 do 9999");
    CloseBalloons();
    Type(0, 1199, "10000");
    EXPECT_EQ(plat::sendMessage(Page(0), plat::msg::kApplyPage, 1), -1);
    Type(0, 1199, "30");
    EXPECT_EQ(plat::sendMessage(Page(0), plat::msg::kApplyPage, 1), 0);  // a disabled prefix of 0 passes
}

TEST_F(SettingsDlgTest, TheProcessorPageEnablesItsGroupsAndRefusesWhatCannotBeStored) {
    Open();
    dialog->Tabs().setCurrentIndex(1);
    EXPECT_TRUE(Ctl<QRadioButton>(1, 1528)->isChecked());
    EXPECT_FALSE(Ctl<QLineEdit>(1, 1191)->isEnabled());
    EXPECT_FALSE(Ctl<QLineEdit>(1, 1192)->isEnabled());
    EXPECT_TRUE(Ctl<QRadioButton>(1, 1534)->isChecked());

    // Ticking this button opens its group. Of the two certificate sources only the fields of the
    // chosen one are enabled, so 1195 stays disabled.
    Ctl<QRadioButton>(1, 1527)->setFocus();
    typeKey(Qt::Key_Space);
    EXPECT_TRUE(Ctl<QLineEdit>(1, 1191)->isEnabled());
    EXPECT_TRUE(Ctl<QLineEdit>(1, 1193)->isEnabled());  // the store is the new record's source
    EXPECT_FALSE(Ctl<QLineEdit>(1, 1195)->isEnabled());

    // Ten characters are typed but the field holds nine, so the final 0 is dropped.
    Type(1, 1192, "1234567890");
    EXPECT_EQ(Ctl<QLineEdit>(1, 1192)->text(), "123456789");
    EXPECT_EQ(Ctl<QLineEdit>(1, 1192)->echoMode(), QLineEdit::Password);
    // A private use character, which the field refuses. The refusal comes before anything is
    // stored: the record stays empty and the processor is not called.
    Ctl<QLineEdit>(1, 1192)->setText(QString(QChar(0xE000)));
    Type(1, 1193, "CA");
    Type(1, 1194, "01");
    EXPECT_EQ(plat::sendMessage(Page(1), plat::msg::kApplyPage, 1), -1);
    EXPECT_EQ(LastBalloon(), "Polje sadrži nedozvoljen znak.");
    EXPECT_TRUE(conf->rec.pac.empty());
    EXPECT_TRUE(processor.calls.empty());

    CloseBalloons();
    Type(1, 1192, "ABC");
    // An enabled field left empty is refused, unlike the empty but disabled one further down.
    Ctl<QLineEdit>(1, 1193)->clear();
    EXPECT_EQ(plat::sendMessage(Page(1), plat::msg::kApplyPage, 1), -1);
    EXPECT_EQ(LastBalloon(), "Polje nije uneto");

    // The store as the source: the empty, disabled file fields pass.
    Type(1, 1193, "CA");
    ASSERT_TRUE(Ctl<QLineEdit>(1, 1195)->text().isEmpty());
    EXPECT_EQ(plat::sendMessage(Page(1), plat::msg::kApplyPage, 1), 0);
    // The list holds a single round of calls, in this order, so the two refused applies before it
    // never reached the processor.
    EXPECT_EQ(processor.calls, (std::vector<std::string>{"InitVpfr", "InitLpfr", "Choose", "CheckPin"}));
    EXPECT_EQ(int(conf->rec.vpfrUsed), 1);
    EXPECT_FALSE(conf->rec.pac.empty());
}

TEST_F(SettingsDlgTest, TheCertificateFileComesFromThePicker) {
    // Changed in memory only, which is enough for Open(). These values select the certificate file
    // as the source.
    conf->rec.vpfrUsed = 1;
    conf->rec.certSource = 0;
    // The picker receives the path now in the field, empty here, and the path it returns is put
    // into the field.
    choosers.certificateFile = [](QWidget*, const QString& current) {
        EXPECT_EQ(current, "");
        return std::optional<QString>("/home/kasa/sertifikat.p12");
    };
    Open();
    Ctl<QPushButton>(1, 1190)->click();
    EXPECT_EQ(Ctl<QLineEdit>(1, 1195)->text(), "/home/kasa/sertifikat.p12");
}

TEST_F(SettingsDlgTest, ThePrinterControlsFollowTheProcessorPage) {
    // The printer field is disabled in one combination only: lpfrPrints 1 with vpfrUsed 0. The
    // check box 1548 stays enabled in all four.
    struct Case {
        int lpfrPrints, vpfrUsed;
        bool enabled;
    } cases[] = {{0, 0, true}, {0, 1, true}, {1, 1, true}, {1, 0, false}};
    for (const auto& c : cases) {
        conf->rec.lpfrPrints = static_cast<int16_t>(c.lpfrPrints);
        conf->rec.vpfrUsed = static_cast<int16_t>(c.vpfrUsed);
        Open();
        EXPECT_EQ(Ctl<QLineEdit>(2, 1542)->isEnabled(), c.enabled) << c.lpfrPrints << c.vpfrUsed;
        EXPECT_TRUE(Ctl<QCheckBox>(2, 1548)->isEnabled());
    }
    // Both processors chosen on the processor page: back on the printer
    // page, its controls are enabled again.
    dialog->Tabs().setCurrentIndex(1);
    // The last case left the disabling combination in the record. Ticking this button and leaving
    // the page stores vpfrUsed as 1, which matches the third case, and the printer page has to
    // follow without being reopened.
    Ctl<QRadioButton>(1, 1527)->setFocus();
    typeKey(Qt::Key_Space);
    dialog->Tabs().setCurrentIndex(2);
    EXPECT_TRUE(Ctl<QLineEdit>(2, 1542)->isEnabled());
}

TEST_F(SettingsDlgTest, ThePrinterChecksMarginsAndTheQrSize) {
    // The margins are percentages: 60 and 50 make 110 and fail on the sum, while 50 and 50 make
    // exactly 100, pass the sum and leave no width at all.
    struct Case {
        const char* left;
        const char* right;
        int want;
        const char* balloon;
    } cases[] = {
        {"60", "50", -1, "Zbir margina je veći od 100%."},
        {"50", "50", -1, nullptr},  // the sum passes; the QR code does not
        {"5", "5", 0, nullptr},
        {"0", "0", 0, nullptr},
    };
    Open();
    dialog->Tabs().setCurrentIndex(2);
    for (const auto& c : cases) {
        CloseBalloons();
        Type(2, 1198, c.left);
        Type(2, 1199, c.right);
        EXPECT_EQ(plat::sendMessage(Page(2), plat::msg::kApplyPage, 1), c.want) << c.left << "+" << c.right;
        if (c.balloon) {
            EXPECT_EQ(LastBalloon(), QString::fromUtf8(c.balloon));
        }
    }
    // The same calculation called directly: without margins the code reaches the required 40 mm,
    // while 40 and 40 leave a fifth of the roll, about 16 mm.
    EXPECT_GE(QrSideMillimetres(choosers, 12.7, 7, 0, 0), 40);
    // Cut to whole millimetres, as the balloon prints it.
    const int side = static_cast<int>(QrSideMillimetres(choosers, 12.7, 7, 40, 40));
    ASSERT_LT(side, 40);
    CloseBalloons();
    Type(2, 1198, "40");
    Type(2, 1199, "40");
    EXPECT_EQ(plat::sendMessage(Page(2), plat::msg::kApplyPage, 1), -1);
    EXPECT_EQ(LastBalloon(), QStringLiteral("Sa zadatim marginama dimenzije QR koda će biti %1x%1 mm.\n"
                                            "Minimalne dozvoljene dimenzije su 40x40 mm")
                                 .arg(side));
    choosers.openPrinter = [] { return std::unique_ptr<plat::PrintTarget>(); };
    EXPECT_EQ(QrSideMillimetres(choosers, 12.7, 7, 0, 0), 0);  // no printer: the check fails
}

TEST_F(SettingsDlgTest, AlignmentAndFontFamilyAreStoredAsTheirValues) {
    Open();
    dialog->Tabs().setCurrentIndex(2);
    // The radio buttons 1543, 1544 and 1545 are stored as 0, -1 and -2.
    for (int radio : {0, 1, 2}) {
        Ctl<QRadioButton>(2, 1543 + radio)->setFocus();
        typeKey(Qt::Key_Space);
        ASSERT_EQ(plat::sendMessage(Page(2), plat::msg::kApplyPage, 0), 0);
        EXPECT_EQ(int(conf->rec.alignment), -radio);
    }
    // The value 5 has no entry in the box, so the system font is shown in its place. Opening the
    // page leaves the 5 in the record; only an apply replaces it with 0.
    struct Case {
        int stored;
        const char* shown;
        int applied;
    } cases[] = {{48, "Pica, Elite, Courier New", 48}, {5, "Sistemski", 0}, {16, "MS Serif", 16}};
    for (const auto& c : cases) {
        conf->rec.fontFamily = static_cast<uint8_t>(c.stored);
        Open();
        EXPECT_EQ(Ctl<QComboBox>(2, 1538)->currentText(), QString::fromUtf8(c.shown));
        EXPECT_EQ(int(conf->rec.fontFamily), c.stored);
        plat::sendMessage(Page(2), plat::msg::kApplyPage, 0);
        EXPECT_EQ(int(conf->rec.fontFamily), c.applied);
    }
}

TEST_F(SettingsDlgTest, PrintSetupShowsTheChosenPrinter) {
    const QString pdf = QStringLiteral("pdf:") + QString::fromStdU16String(db.DataFolder());
    // The setup reports success only if the printer could be selected. The page then shows the
    // selected name, and the apply below stores it in the record.
    choosers.printSetup = [&](QWidget*) { return plat::selectPrinterByName(pdf); };
    Open();
    Ctl<QPushButton>(2, 1191)->click();
    EXPECT_EQ(Ctl<QLineEdit>(2, 1535)->text(), pdf);
    plat::sendMessage(Page(2), plat::msg::kApplyPage, 0);
    EXPECT_EQ(QString::fromStdU16String(conf->rec.printerName.get()), pdf);
}

TEST_F(SettingsDlgTest, TheTaxPageShowsTheProcessorsRows) {
    // The labels are Cyrillic letters; a Latin look-alike in the comparison below would not match.
    table.rows = {{u"Opšta", u"VAT", u"Ђ", 20}, {u"Posebna", u"VAT", u"Е", 10}, {u"Oslobođeno", u"VAT", u"А", 0}};
    Open();
    auto* view = Ctl<QTableView>(3, 1549);
    ASSERT_EQ(view->model()->rowCount(), 3);
    // Column 0 holds the label and column 3 the rate, written with a decimal comma and two places,
    // so 20 becomes 20,00.
    EXPECT_EQ(view->model()->index(0, 3).data().toString(), "20,00");
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "Е");
    EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), "Stopa/Iznos");
    EXPECT_EQ(view->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view->columnWidth(2), 16 * view->fontMetrics().horizontalAdvance(QLatin1Char('X')));
}

TEST_F(SettingsDlgTest, TheAboutPageLinksTheMakersAddress) {
    Open();
    dialog->Tabs().setCurrentIndex(4);
    const QString line = Ctl<QLabel>(4, 1550)->text();
    EXPECT_TRUE(line.startsWith("IB: ")) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral(" • Verzija: "))) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral(" • Build: 036"))) << line.toStdString();
    auto* label = Ctl<QLabel>(4, 1551);
    auto* link = CHyperLink::Of(label);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), CHyperLink::kLinkColour);
    // The mouse events are sent straight to the label, so the result does not depend on where a
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->font().underline());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->font().underline());
    label->setFocus();
    typeKey(Qt::Key_Space);
    // Space on the focused label follows the link. The chooser only records the address, which
    // must be the label's own text.
    EXPECT_EQ(opened, std::vector<QString>{label->text()});
    EXPECT_TRUE(link->Visited());
    EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), CHyperLink::kVisitedColour);
    EXPECT_TRUE(dialog->isVisible());
}

// The application's printer is the configured one only after a complete
// start: a page left alone keeps the configured name, and Cancel has nothing
// to ask about; a printer picked in the print setup is what gets stored.
TEST_F(SettingsDlgTest, ThePrinterPageKeepsTheConfiguredPrinterUnlessOneIsPicked) {
    const std::u16string configured = u"Kasa na pultu";
    conf->rec.printerName.set(configured);
    // Saved right away, so that the first case can find the configured name on disk without the
    // dialog having written anything.
    conf->Save();
    const QString pdf = QStringLiteral("pdf:") + QString::fromStdU16String(db.DataFolder());
    // The unedited case runs first, because the other one replaces the stored name with the picked
    // printer.
    struct Case {
        const char* name;
        bool pick;
        std::u16string wantOnDisk;
    } cases[] = {
        {"nothing edited", false, configured},
        {"a printer picked, kept by Yes", true, pdf.toStdU16String()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The presenter is shared by both rounds; emptying its list makes the count below belong
        // to this case alone.
        boxes.boxes.clear();
        choosers.printSetup = [&](QWidget*) { return plat::selectPrinterByName(pdf); };
        Open();
        if (c.pick) {
            Ctl<QPushButton>(2, 1191)->click();
            boxes.answerBox(IDYES);
        }
        dialog->reject();
        // Picking a printer counts as a change and brings the question; merely opening and closing
        // the dialog does not.
        ASSERT_EQ(boxes.boxes.size(), c.pick ? 1u : 0u);
        EXPECT_EQ(CTrobConf(db.DataFolder()).rec.printerName.get(), c.wantOnDisk);
    }
}

}  // namespace
