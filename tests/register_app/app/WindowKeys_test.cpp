// The running register's keys beyond the line editing: the login, the
// single letters whatever their modifiers, a scan after a finished receipt,
// the goods search, the posted receipts and the application's command map.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/qt/Cursor.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/dialogs/receipt/CPrinterDlg.h"
#include "register_app/dialogs/receipt/CRacunTrazi.h"
#include "register_app/dialogs/receipt/CTrobRobaTrazi.h"
#include "register_app/document/DocumentHost.h"
#include "register_app/link/CReplication.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"
#include "register_app/views/NumberEdits.h"
#include "tests/register_app/app/DemoWindow.h"

using namespace testing_support;
using app_test::DemoWindowTest;

namespace {

class WindowKeys : public DemoWindowTest {
protected:
    QWidget* CodeField() { return plat::findControl(Window(), CTrobForm::kCode); }
    QString Code() { return static_cast<CEanEdit*>(CodeField())->text(); }
};

// L logs in again wherever the focus was: the user shows in pane 0 and the
// focus comes back from the login dialog to where it was.
TEST_F(WindowKeys, LLogsInShowsTheUserAndGivesTheFocusBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(QApplication::focusWidget(), CodeField());
    int logins = 0;
    users::ScopedLoginRunner dialog([&](users::CUser& u) {
        ++logins;
        app->GetActiveListView()->setFocus();  // as the login dialog takes it
        u.SetLoggedInNo(1);
    });
    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        app->MainFrame().SetPaneText(CMainFrame::kUserPane, "", Qt::black);
        const int before = logins;
        Key(Qt::Key_L, mods);
        EXPECT_EQ(logins, before + 1) << mods;
        EXPECT_EQ(app->MainFrame().StatusBar().PaneText(CMainFrame::kUserPane), "Kasir");
        EXPECT_EQ(QApplication::focusWidget(), CodeField());
    }
}

// The register's letters keep their command with Shift or Caps Lock's
// capitals: Shift+Z holds the receipt, Shift+Y brings it back, Shift+P
// opens the menu.
TEST_F(WindowKeys, LettersAreCommandsWhateverTheModifiers) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    ASSERT_EQ(Doc().Lines().size(), 1u);
    Key(Qt::Key_Z, Qt::ShiftModifier);
    EXPECT_TRUE(Doc().Held());
    EXPECT_TRUE(Doc().Lines().empty());
    Key(Qt::Key_Y, Qt::ShiftModifier);
    EXPECT_FALSE(Doc().Held());
    EXPECT_EQ(Doc().Lines().size(), 1u);
    int menus = 0;
    onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
        ++menus;
        menu->reject();
    });
    Key(Qt::Key_P, Qt::ShiftModifier);
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// While a modal dialog is up no key reaches the receipt window's commands,
// neither by table 160 nor by the register's letters.
TEST_F(WindowKeys, NothingIsRoutedWhileAModalDialogIsUp) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    int menus = 0;
    onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
        ++menus;
        for (Qt::Key key : {Qt::Key_Y, Qt::Key_Delete, Qt::Key_P})
            typeKey(key, Qt::NoModifier, Window());
        menu->reject();
    });
    Key(Qt::Key_P);
    EXPECT_EQ(menus, 1) << "P inside the menu opened another";
    EXPECT_FALSE(Doc().Held());
    EXPECT_EQ(Doc().Lines().size(), 1u);
}

// After a finished receipt the first key of a scan starts the new receipt,
// and is kept: the new receipt's focus steps run before it is typed.
TEST_F(WindowKeys, AScanAfterAFinishedReceiptKeepsItsFirstDigit) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    ASSERT_TRUE(PayCash("5"));
    ASSERT_TRUE(Doc().Finished());
    Type("8600000000017");
    EXPECT_EQ(Code(), "8600000000017");
    Key(Qt::Key_Return);
    EXPECT_FALSE(Doc().Finished());
    ASSERT_EQ(Doc().Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(Doc().Header().total, 65);
}

// Code "0" opens the goods search (the premises allows it): Esc adds
// nothing and leaves the focus in the code; a chosen row enters its goods.
TEST_F(WindowKeys, CodeZeroOpensTheGoodsSearch) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(int16_t{app->Conf()->rec.allowGoodsSearch});  // a copy: the record is packed
    int searches = 0;
    onNextModal<CTrobRobaTrazi>([&](CTrobRobaTrazi* search) {
        ++searches;
        typeKey(Qt::Key_Escape, Qt::NoModifier, search);
    });
    Sell("0");
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(Doc().Lines().empty());
    EXPECT_EQ(Window()->focusWidget(), CodeField());

    onNextModal<CTrobRobaTrazi>([&](CTrobRobaTrazi* search) {
        ++searches;
        typeText("Hleb", search);
        typeKey(Qt::Key_Return, Qt::NoModifier, search);
        typeKey(Qt::Key_Return, Qt::NoModifier, search);
    });
    Sell("0");
    EXPECT_EQ(searches, 2);
    ASSERT_EQ(Doc().Lines().size(), 1u);
    EXPECT_DOUBLE_EQ(Doc().Header().total, 65);
    EXPECT_TRUE(boxes.boxes.empty());
}

// D on an empty receipt searches the accounting database once the link has
// sent the sale up: Enter lists, Enter loads the sale, shown finished; on a
// finished receipt it first starts a new one, on lines it does nothing. With
// the database out of reach D only says why and opens nothing.
TEST_F(WindowKeys, DShowsAPostedReceiptAndOnlyTheNoticeWithoutTheDatabase) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    ASSERT_TRUE(PayCash("5"));
    const std::u16string saleNo = Doc().Header().GetInvoiceNo();
    app->Link()->Poll();  // the sale goes up
    Key(Qt::Key_Shift);   // a new receipt
    ASSERT_FALSE(Doc().Finished());
    ASSERT_TRUE(Doc().Lines().empty());

    int searches = 0;
    const int cursor = plat::CursorCounter::count();
    int cursorInSearch = cursor;
    onNextModal<CRacunTrazi>([&](CRacunTrazi* search) {
        ++searches;
        cursorInSearch = plat::CursorCounter::count();
        typeKey(Qt::Key_Return, Qt::NoModifier, search);
        typeKey(Qt::Key_Return, Qt::NoModifier, search);
    });
    Key(Qt::Key_D);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(cursorInSearch, cursor + 1) << "the mouse cursor shows over the search";
    EXPECT_EQ(plat::CursorCounter::count(), cursor);
    EXPECT_TRUE(Doc().Finished());
    EXPECT_EQ(Doc().Header().GetInvoiceNo(), saleNo);
    EXPECT_EQ(Doc().Lines().size(), 1u);

    // On that finished receipt D starts a new one before its command runs.
    onNextModal<CRacunTrazi>([&](CRacunTrazi* search) {
        ++searches;
        typeKey(Qt::Key_Escape, Qt::NoModifier, search);
    });
    Key(Qt::Key_D);
    EXPECT_EQ(searches, 2);
    EXPECT_FALSE(Doc().Finished());
    EXPECT_TRUE(Doc().Lines().empty());
    Sell("8600000000017");
    Key(Qt::Key_D);  // not on a receipt with lines
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(Doc().Lines().size(), 1u);
    Key(Qt::Key_Delete);
    EXPECT_TRUE(Doc().Lines().empty());
    EXPECT_TRUE(boxes.boxes.empty());

    const std::filesystem::path accounting = sys::toUtf8(app->Conf()->rec.accountingPath.get());
    std::filesystem::rename(accounting, accounting.string() + ".away");
    boxes.answerBox(IDOK);
    Key(Qt::Key_D);
    std::filesystem::rename(accounting.string() + ".away", accounting);
    EXPECT_EQ(searches, 2) << "no search without the database";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, doc::kDatabaseUnavailable);
    EXPECT_TRUE(Doc().Lines().empty());
    EXPECT_FALSE(Doc().Finished());
}

// The command map: 57606 opens the print setup, 57600 and 57601 are taken
// with nothing to open, and any other command is not the application's.
TEST_F(WindowKeys, TheCommandMapOpensOnlyThePrintSetup) {
    ASSERT_NO_FATAL_FAILURE(Start());
    std::vector<QWidget*> setups;
    app->SetPrintSetup([&](QWidget* parent) {
        setups.push_back(parent);
        return false;
    });
    EXPECT_TRUE(plat::sendCommand(Window(), CTrobApp::kFilePrintSetup));
    EXPECT_EQ(setups, std::vector<QWidget*>{Window()});
    for (int id : {CTrobApp::kFileNew, CTrobApp::kFileOpen}) {
        EXPECT_TRUE(plat::sendCommand(Window(), id)) << id;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << id;
    }
    EXPECT_FALSE(plat::sendCommand(Window(), 57602));
    EXPECT_TRUE(boxes.boxes.empty());
}

// The keyboard-layout step runs once, after the business-year check and
// before the configuration; a layout that is not Serbian Latin is noted in
// the log, not shown.
TEST_F(WindowKeys, TheKeyboardLayoutStepRunsBeforeTheConfigurationAndIsLogged) {
    int steps = 0;
    bool configured = true;
    prepare = [&](CTrobApp& a) {
        a.SetKeyboardLayoutStep([&] {
            ++steps;
            configured = a.Conf() != nullptr;
            return false;
        });
    };
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(configured);
    std::ifstream in(data / "Log.txt", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const QString log = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Raspored tastature nije srpski latinični (rs latin)."))) << log.toStdString();
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
