/*
 * Opens message boxes and works them with keys, clicks and timer ticks from inside their own modal
 * loop, then compares the returned button code. show() registers the action first and then calls
 * MsgBoxEx, which blocks until the action has closed the box. Time is moved by calling tick()
 * directly, so no test waits for a clock. Beeps, clipboard text, help requests and plain boxes end
 * up in the scripted presenter, while the last test goes through the installed user interface
 * instead.
 */
#include "foundation/ui/MsgBox.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "foundation/ui/ProgressDlg.h"
#include "foundation/ui/UserInterface.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/prompts.h"
#include "tests/foundation/ui/ScopedUserInterface.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

using testing_support::onNextModal;
using testing_support::typeKey;

// Shows a box and acts on it from inside its loop.
int show(unsigned type, std::function<void(MsgBoxDialog*)> act, const MsgBoxParams* params = nullptr,
         const std::u16string& text = u"T") {
    // Has to come before MsgBoxEx, which returns only when the box ends. An action that leaves the
    // box open would hang the test.
    onNextModal<MsgBoxDialog>(std::move(act));
    return MsgBoxEx(nullptr, text, nullptr, type, params);
}

std::vector<int> buttonIds(MsgBoxDialog* box) {
    std::vector<int> ids;
    // Children come in the order they were created, so comparing these lists checks the order of
    // the buttons too.
    for (auto* b : box->findChildren<QPushButton*>()) ids.push_back(plat::controlId(b));
    return ids;
}

class MsgBoxTest : public testing::Test {
protected:
    testing_support::ScriptedPresenter presenter;
};

TEST_F(MsgBoxTest, ButtonsDefaultsEnterEscapeAndClose) {
    // 0x24 and 0x124 differ only by 0x100, which moves the default from the first button to the
    // second, so Enter gives IDNO in place of IDYES. A type with no button set of its own, 0xC,
    // gets a single OK.
    struct Case {
        unsigned type;
        std::vector<int> buttons;
        int onEnter;
        int onEscape;  // 0: Escape does nothing
        bool closeButton;
    } cases[] = {
        {0x30, {IDOK}, IDOK, IDOK, true},
        {0x24, {IDYES, IDNO}, IDYES, 0, false},
        {0x124, {IDYES, IDNO}, IDNO, 0, false},
        {0x08000004, {IDYES, IDYESTOALL, IDNO}, IDYES, 0, false},
        {0x10000003, {IDYES, IDNO, IDNOTOALL, IDCANCEL}, IDYES, IDCANCEL, true},
        {0x201, {IDOK, IDCANCEL}, IDOK, IDCANCEL, true},
        {0x7, {IDCONTINUE, IDABORT}, IDCONTINUE, 0, false},
        {0x108, {IDSKIP, IDSKIPALL, IDCANCEL}, IDSKIPALL, IDCANCEL, true},
        {0x9, {IDIGNORE, IDIGNOREALL, IDCANCEL}, IDIGNORE, IDCANCEL, true},
        {0xC, {IDOK}, IDOK, IDOK, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        // The sound is switched off for the whole table.
        int got = show(c.type | MB_NOSOUND, [&](MsgBoxDialog* box) {
            EXPECT_EQ(buttonIds(box), c.buttons);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesbo"));
            EXPECT_EQ(bool(box->windowFlags() & Qt::WindowCloseButtonHint), c.closeButton);
            typeKey(Qt::Key_Escape);
            // Without a cancelling button the box must survive both Escape and Close, and only
            // then does Enter end it. In the other rows Escape has already closed the box, so
            // Enter is not pressed there.
            if (c.onEscape == 0) {
                EXPECT_TRUE(box->isVisible());
                box->close();  // the Close command does nothing either
                EXPECT_TRUE(box->isVisible());
                typeKey(Qt::Key_Return);
            }
        });
        EXPECT_EQ(got, c.onEscape ? c.onEscape : c.onEnter);
    }
}

TEST_F(MsgBoxTest, EnterPressesTheFocusedButtonAndLettersTheirMnemonics) {
    // The arrow moves focus from Yes to No, and Enter follows the focus, not the default the box
    // opened with.
    EXPECT_EQ(show(MB_YESNO, [](MsgBoxDialog*) { typeKey(Qt::Key_Right); typeKey(Qt::Key_Return); }), IDNO);
    // A letter works without Alt, as the box has no field to type into.
    EXPECT_EQ(show(MB_YESNO, [](MsgBoxDialog*) { typeKey(Qt::Key_D); }), IDYES);
    EXPECT_EQ(show(MB_YESNOCANCEL, [](MsgBoxDialog*) { typeKey(Qt::Key_N); }), IDNO);
    EXPECT_EQ(show(MB_RETRYCANCEL, [](MsgBoxDialog*) { typeKey(Qt::Key_P); }), IDRETRY);
    EXPECT_EQ(show(MB_YESNO | MB_YESTOALL, [](MsgBoxDialog*) { typeKey(Qt::Key_A); }), IDYESTOALL);
}

TEST_F(MsgBoxTest, TwoButtonsWithOneMnemonicMoveTheFocus) {
    // "&Ponovi" and "&Pomoć" share P.
    int got = show(MB_RETRYCANCEL | MB_HELP, [](MsgBoxDialog* box) {
        // Focus starts on Retry, so the first P goes on to Help and the second comes back round.
        // Neither presses a button, which is why Enter is still needed.
        typeKey(Qt::Key_P);
        EXPECT_EQ(box->focusWidget(), box->button(IDHELP));
        typeKey(Qt::Key_P);
        EXPECT_EQ(box->focusWidget(), box->button(IDRETRY));
        typeKey(Qt::Key_Return);
    });
    EXPECT_EQ(got, IDRETRY);
}

TEST_F(MsgBoxTest, CtrlCCopiesTheBoxAndNothingElse) {
    int got = show(MB_YESNO, [this](MsgBoxDialog* box) {
        typeKey(Qt::Key_C, Qt::ControlModifier);
        EXPECT_TRUE(box->isVisible());
        typeKey(Qt::Key_Return);
    });
    EXPECT_EQ(got, IDYES);
    // Title, text and button labels stand between dashed lines with CR LF endings. The labels lose
    // their ampersands, and each is followed by three spaces.
    EXPECT_EQ(presenter.clipboard,
              u"---------------------------\r\nVesbo\r\n---------------------------\r\nT\r\n"
              u"---------------------------\r\nDa   Ne   \r\n---------------------------\r\n");
}

TEST_F(MsgBoxTest, ACheckedBoxAddsItsBit) {
    int got = show(MB_OK | MB_DONOTASKAGAIN, [](MsgBoxDialog* box) {
        ASSERT_TRUE(box->checkBox());
        EXPECT_EQ(box->checkBox()->text(), QStringLiteral("Ne pitaj me više"));
        box->checkBox()->click();
        typeKey(Qt::Key_Return, Qt::NoModifier, box);
    });
    // The button code 1 for OK, combined with the bit 0x01000000 for the checked box. A caller has
    // to separate the two before comparing with IDOK.
    EXPECT_EQ(got, 0x01000001);
}

TEST_F(MsgBoxTest, TimeOutCountsDownOnTheDefaultButton) {
    MsgBoxParams params;
    params.timeout = 5;
    int got = show(MB_OK, [](MsgBoxDialog* box) {
        QPushButton* ok = box->button(IDOK);
        // The first tick only shows the full 5; four more bring it to 1, and the sixth presses the
        // button.
        box->tick();
        EXPECT_EQ(ok->text(), QStringLiteral("U redu = 5"));
        for (int i = 0; i < 4; ++i) box->tick();
        EXPECT_EQ(ok->text(), QStringLiteral("U redu = 1"));
        EXPECT_TRUE(box->isVisible());
        box->tick();
    }, &params);
    EXPECT_EQ(got, IDOK);
}

TEST_F(MsgBoxTest, ATimeOutOnTheHelpButtonAsksForHelpAndLeavesTheBoxOpen) {
    MsgBoxParams params;
    params.timeout = 1;
    int got = show(MB_OK | MB_HELP | MB_DEFBUTTON2, [](MsgBoxDialog* box) {
        box->tick();
        // The first tick shows 1 and the second presses Help, the default here. That ends the
        // countdown and restores the label, but Help does not close a box.
        box->tick();
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(box->countingDown());
        EXPECT_EQ(box->button(IDHELP)->text(), QStringLiteral("&Pomoć"));
        box->button(IDOK)->click();
    }, &params);
    EXPECT_EQ(got, IDOK);
    EXPECT_EQ(presenter.helps, (std::vector<unsigned>{0x10000}));
}

TEST_F(MsgBoxTest, AClickStopsTheCountdownAndFocusMovesDoNot) {
    MsgBoxParams params;
    params.timeout = 1000;  // counts as 10
    int got = show(MB_YESNO, [](MsgBoxDialog* box) {
        box->tick();
        EXPECT_EQ(box->button(IDYES)->text(), QStringLiteral("&Da = 10"));
        typeKey(Qt::Key_Right);
        EXPECT_TRUE(box->countingDown());
        // A point near the corner, away from the buttons: a click anywhere in the box is enough to
        // stop the countdown.
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
        EXPECT_FALSE(box->countingDown());
        EXPECT_EQ(box->button(IDYES)->text(), QStringLiteral("&Da"));
        // Twice the ticks the countdown would have needed, to show that it does not resume.
        for (int i = 0; i < 20; ++i) box->tick();
        EXPECT_TRUE(box->isVisible());
        typeKey(Qt::Key_Return);
    }, &params);
    // The arrow key had moved focus to No, so Enter gives that and not the default Yes.
    EXPECT_EQ(got, IDNO);
}

TEST_F(MsgBoxTest, DisabledTimeLocksButtonsEscapeAndClose) {
    MsgBoxParams params;
    params.disabledTime = 2;
    int got = show(MB_OKCANCEL, [](MsgBoxDialog* box) {
        EXPECT_FALSE(box->button(IDOK)->isEnabled());
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesbo 2"));
        // Escape, Close and Enter are each tried while the lock holds, and none may end the box.
        typeKey(Qt::Key_Escape);
        box->close();
        typeKey(Qt::Key_Return);
        EXPECT_TRUE(box->isVisible());
        box->tick();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesbo 1"));
        // The second tick brings the count to 0: the number leaves the title, the buttons are
        // enabled, and the next Escape counts as Cancel.
        box->tick();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesbo"));
        EXPECT_TRUE(box->button(IDOK)->isEnabled());
        typeKey(Qt::Key_Escape);
    }, &params);
    EXPECT_EQ(got, IDCANCEL);
}

TEST_F(MsgBoxTest, HelpAsksForTheContextAndStaysOpen) {
    MsgBoxParams params;
    params.helpContext = 0x42;
    int got = show(MB_OK | MB_HELP, [](MsgBoxDialog* box) {
        box->button(IDHELP)->click();
        EXPECT_TRUE(box->isVisible());
        box->button(IDOK)->click();
    }, &params);
    EXPECT_EQ(got, IDOK);
    // The request is 0x10000 plus the context, here 0x42; with no context set it is 0x10000 alone.
    EXPECT_EQ(presenter.helps, (std::vector<unsigned>{0x10042}));
}

TEST_F(MsgBoxTest, BeepsForTheIconUnlessSilenced) {
    show(MB_ICONQUESTION | MB_YESNO, [](MsgBoxDialog*) { typeKey(Qt::Key_Return); });
    show(MB_ICONQUESTION | MB_YESNO | MB_NOSOUND, [](MsgBoxDialog*) { typeKey(Qt::Key_Return); });
    // Two boxes were shown but only one beep is recorded, and it carries the icon's code.
    EXPECT_EQ(presenter.messageBeeps, (std::vector<unsigned>{MB_ICONQUESTION}));
}

TEST_F(MsgBoxTest, TheSystemModalErrorGoesToThePlainBox) {
    // This combination opens no Qt box, so the answer is queued in the presenter and no modal
    // callback is registered.
    presenter.answerBox(IDOK);
    EXPECT_EQ(MsgBoxEx(nullptr, u"pad", nullptr, MB_SYSTEMMODAL | MB_ICONERROR, nullptr), IDOK);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, sys::BoxKind::Plain);
    EXPECT_FALSE(presenter.boxes[0].caption);
    EXPECT_EQ(presenter.boxes[0].text, u"pad");
}

TEST_F(MsgBoxTest, LongTextIsCut) {
    // The text has 70000 characters, and the label keeps the first 65535 units.
    show(MB_OK, [](MsgBoxDialog* box) {
        EXPECT_EQ(plat::findControlAs<QLabel>(box, 1001)->text().size(), 65535);
        typeKey(Qt::Key_Return);
    }, nullptr, std::u16string(70000, u'x'));
}

TEST_F(MsgBoxTest, AnOwnersTimerKeepsRunningUnderTheBox) {
    QWidget owner;
    testing_support::showActive(&owner);
    int fired = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &owner, [&] { ++fired; });
    // An interval of 0 fires on each pass of whichever event loop is running.
    timer.start(0);
    onNextModal<MsgBoxDialog>([&](MsgBoxDialog* box) {
        // MsgBoxEx was given no owner, so the box took the active window as its parent.
        EXPECT_EQ(box->parentWidget(), &owner);
        // Two nested single shots let the box's loop go round before the check, so the owner's
        // timer has had its turn. Naming box as context drops the call if the box is gone.
        QTimer::singleShot(0, box, [&, box] {
            QTimer::singleShot(0, box, [&fired, box] {
                EXPECT_GT(fired, 0);
                box->button(IDOK)->click();
            });
        });
    });
    EXPECT_EQ(MsgBoxEx(nullptr, u"x", nullptr, MB_OK, nullptr), IDOK);
}

TEST_F(MsgBoxTest, AQuitEndsTheBoxAndTheOuterLoop) {
    QEventLoop outer;
    int got = 0;
    // Queued so that it runs inside outer.exec(), giving the box a loop around it that must end as
    // well.
    QTimer::singleShot(0, [&] {
        onNextModal<MsgBoxDialog>([](MsgBoxDialog*) { QCoreApplication::exit(3); });
        got = MsgBoxEx(nullptr, u"x", nullptr, MB_YESNO, nullptr);
    });
    EXPECT_EQ(outer.exec(), 3);
    EXPECT_EQ(got, IDNO);  // Escape does nothing in Yes/No: its last button
    // Clears the quit state so that later tests can run their own loops.
    testing_support::clearQuit();
}

TEST(UserInterface, MsgBoxAndTheRetryQuestionReachTheQtBox) {
    const ScopedUserInterface ui;
    // Set to a different name so that the title checks below can tell a fixed title from the
    // application's name.
    QCoreApplication::setApplicationName(QStringLiteral("Trob"));
    onNextModal<MsgBoxDialog>([](MsgBoxDialog* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesbo"));
        typeKey(Qt::Key_N);
    });
    EXPECT_EQ(MsgBox(u"Pitanje?", MB_YESNO | MB_NOSOUND), IDNO);
    onNextModal<MsgBoxDialog>([](MsgBoxDialog* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Vesbo")) << "not the application's name";
        typeKey(Qt::Key_D);
    });
    EXPECT_TRUE(sys::askYesNo(u"Greška\n\nPONOVNI POKUŠAJ?"));
    ProgressWindow* slot = nullptr;
    {
        // The scope fills slot while it lives, so the window's type is checked inside the block.
        ProgressDlgScope scope(&slot, false);
        EXPECT_TRUE(dynamic_cast<CModelessDlg*>(slot));
    }
    const QString start = QDir::tempPath();
    onNextModal<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Folder baze"));
        // Both paths are made canonical, since the temporary folder may be reached through a
        // symbolic link.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(start).canonicalPath());
        dialog->reject();
    });
    // A rejected dialog gives no folder at all, not the starting one.
    EXPECT_FALSE(sys::pickFolder(u"Folder baze", start.toStdU16String()));
}

}  // namespace
