/*
 * Checks the rules a message box draws from its type bits, the text it puts on the clipboard, and
 * how MsgBox finds its answer. The table tests call the sys helpers directly with a type value.
 * The MsgBox tests go through the program's own call, which asks a ScriptedPresenter while one is
 * in place and answers by itself when there is none.
 */
#include "platform/sys/msgbox.h"

#include <gtest/gtest.h>

#include "platform/sys/utf.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

std::vector<int> ids(unsigned type) {
    std::vector<int> out;
    for (const auto& b : sys::boxButtons(type)) out.push_back(b.id);
    return out;
}

// Whether Escape closes a box and which answer it stands for are separate facts: a Yes/No box has
// escapes false and still has IDNO as its escape answer. The default is an index into the buttons
// shown, so 0x124 gives Yes, No and index 1, the No button.
TEST(BoxButtons, SetsDefaultsAndEscape) {
    struct Case {
        unsigned type;
        std::vector<int> buttons;
        int defaultIndex;
        bool escapes;
        int escape;
    } cases[] = {
        {0x30, {IDOK}, 0, true, IDOK},
        {0x24, {IDYES, IDNO}, 0, false, IDNO},
        {0x124, {IDYES, IDNO}, 1, false, IDNO},
        {0x201, {IDOK, IDCANCEL}, 0, true, IDCANCEL},  // DEFBUTTON3 of two: the first
        {0x08000004, {IDYES, IDYESTOALL, IDNO}, 0, false, IDNO},
        {0x10000003, {IDYES, IDNO, IDNOTOALL, IDCANCEL}, 0, true, IDCANCEL},
        {0x18000003, {IDYES, IDYESTOALL, IDNO, IDNOTOALL, IDCANCEL}, 0, true, IDCANCEL},
        {0x2, {IDABORT, IDRETRY, IDIGNORE}, 0, false, IDIGNORE},
        {0x6, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, 0, true, IDCANCEL},
        {0x7, {IDCONTINUE, IDABORT}, 0, false, IDABORT},
        {0x8, {IDSKIP, IDSKIPALL, IDCANCEL}, 0, true, IDCANCEL},
        {0x9, {IDIGNORE, IDIGNOREALL, IDCANCEL}, 0, true, IDCANCEL},
        {0xC, {IDOK}, 0, true, IDOK},  // 10..15 are the OK box
        {0xF, {IDOK}, 0, true, IDOK},
        {MB_YESNO | MB_HELP | MB_DEFBUTTON3, {IDYES, IDNO, IDHELP}, 2, false, IDNO},  // Help counts
        {MB_OK | 0x600, {IDOK}, 0, true, IDOK},  // an unknown default value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.type);
        EXPECT_EQ(ids(c.type), c.buttons);
        EXPECT_EQ(sys::defaultButtonIndex(c.type), c.defaultIndex);
        EXPECT_EQ(sys::escapeCloses(c.type), c.escapes);
        EXPECT_EQ(sys::escapeAnswer(c.type), c.escape);
    }
}

// With two check box bits set, the bit and the caption must come from the same choice. A type
// without such a bit gives 0 and a null caption.
TEST(BoxButtons, FirstCheckBoxBitWins) {
    EXPECT_EQ(sys::checkBoxBit(0x06000000), MB_DONOTTELLAGAIN);
    EXPECT_EQ(std::u16string(sys::checkBoxCaption(0x06000000)), u"Ne obaveštavaj me više");
    EXPECT_EQ(sys::checkBoxBit(MB_YESNO), 0u);
    EXPECT_EQ(sys::checkBoxCaption(MB_YESNO), nullptr);
}

TEST(BoxClipboardText, ExactLayout) {
    EXPECT_EQ(sys::boxClipboardText(u"Vesbo", u"T", {u"&Da", u"&Ne"}),
              u"---------------------------\r\nVesbo\r\n---------------------------\r\n"
              u"T\r\n---------------------------\r\nDa   Ne   \r\n---------------------------\r\n");
    // The title is cut to 1000 characters and the text to 4000. With no buttons, nothing else in
    // the layout holds a t or an x, so the counts measure just these two.
    auto longText = sys::boxClipboardText(std::u16string(1200, u't'), std::u16string(5000, u'x'), {});
    EXPECT_EQ(std::count(longText.begin(), longText.end(), u't'), 1000);
    EXPECT_EQ(std::count(longText.begin(), longText.end(), u'x'), 4000);
}

TEST(MsgBox, AsksThePresenterWithoutCaption) {
    // MsgBox is not passed the presenter, so it has to be alive before the call.
    testing_support::ScriptedPresenter presenter;
    presenter.answerBox(IDNO);
    EXPECT_EQ(MsgBox(u"Obrisati?", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, sys::BoxKind::Program);
    EXPECT_FALSE(presenter.boxes[0].caption);
    EXPECT_EQ(presenter.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST(MsgBox, HeadlessAnswersLikeEscape) {
    EXPECT_EQ(MsgBox(u"x", MB_YESNO), IDNO);
    EXPECT_EQ(MsgBox(u"x", MB_OKCANCEL), IDCANCEL);
}

}  // namespace
