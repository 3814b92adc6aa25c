#pragma once
// The message box as the core sees it: the platform's style bits and answer
// ids, the system's own bits, the button sets with their Serbian captions,
// and MsgBox, which asks the installed presenter (the Qt box once the user
// interface is installed).
#include <string>
#include <vector>

// Buttons (bits 0..3).
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
constexpr unsigned MB_CONTINUEABORT = 0x7;
constexpr unsigned MB_SKIPSKIPALLCANCEL = 0x8;
constexpr unsigned MB_IGNOREIGNOREALLCANCEL = 0x9;
// Icons (bits 4..7).
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONHAND = 0x10;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONASTERISK = 0x40;
// Default button (bits 8..11).
constexpr unsigned MB_DEFBUTTON1 = 0x000;
constexpr unsigned MB_DEFBUTTON2 = 0x100;
constexpr unsigned MB_DEFBUTTON3 = 0x200;
constexpr unsigned MB_DEFBUTTON4 = 0x300;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_HELP = 0x4000;
constexpr unsigned MB_SETFOREGROUND = 0x10000;
constexpr unsigned MB_TOPMOST = 0x40000;
// The system's own bits.
constexpr unsigned MB_DONOTASKAGAIN = 0x01000000;
constexpr unsigned MB_DONOTTELLAGAIN = 0x02000000;
constexpr unsigned MB_DONOTSHOWAGAIN = 0x04000000;
constexpr unsigned MB_YESTOALL = 0x08000000;
constexpr unsigned MB_NOTOALL = 0x10000000;
constexpr unsigned MB_NOSOUND = 0x40000000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;
constexpr int IDSKIP = 14;
constexpr int IDSKIPALL = 15;
constexpr int IDIGNOREALL = 16;
constexpr int IDYESTOALL = 19;
constexpr int IDNOTOALL = 20;
constexpr int IDHELP = 300;
constexpr int IDCHECKBOX = 5555;

namespace sys {

struct BoxButton {
    int id;
    const char16_t* caption;  // '&' marks the mnemonic
};

// The buttons of a box of this style, left to right, Help included.
std::vector<BoxButton> boxButtons(unsigned type);
// Index into boxButtons() of the default button.
int defaultButtonIndex(unsigned type);
// True when Escape and the Close command end the box (a Cancel button, or
// the OK box).
bool escapeCloses(unsigned type);
// The answer of Escape; where Escape does nothing (a box ended by a quit),
// the last button of the set.
int escapeAnswer(unsigned type);
// The check box's bit and caption, or 0 and null.
unsigned checkBoxBit(unsigned type);
const char16_t* checkBoxCaption(unsigned type);
// The box's text as Ctrl+C puts it on the clipboard: title, text and the
// captions of the button-class controls (check box included) in order.
std::u16string boxClipboardText(const std::u16string& title, const std::u16string& text,
                                 const std::vector<std::u16string>& buttonCaptions);

}  // namespace sys

// The system's message box for questions and notices, with the default
// caption; the answer of the button that ended it. Options are not used by
// any caller and are ignored here.
int MsgBox(const std::u16string& text, unsigned type = MB_OK, const void* options = nullptr);
