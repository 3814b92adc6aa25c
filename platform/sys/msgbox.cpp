/*
 * Turns the style bits of a message box into its buttons, default button, Escape behaviour and
 * check box, and builds the text for the clipboard. setButtons decodes the low four bits, and the
 * default button and Escape rules are derived from its result, so they follow a change made there.
 * MsgBox draws nothing itself: it packs its arguments into a request and returns the current
 * presenter's answer.
 */
#include "platform/sys/msgbox.h"

#include "platform/sys/presenter.h"

namespace sys {
namespace {

constexpr BoxButton kOk{IDOK, u"U redu"};
constexpr BoxButton kCancel{IDCANCEL, u"Otkaži"};
constexpr BoxButton kAbort{IDABORT, u"&Obustavi"};
constexpr BoxButton kRetry{IDRETRY, u"&Ponovi"};
constexpr BoxButton kIgnore{IDIGNORE, u"&Ignoriši"};
constexpr BoxButton kYes{IDYES, u"&Da"};
constexpr BoxButton kNo{IDNO, u"&Ne"};
constexpr BoxButton kYesToAll{IDYESTOALL, u"D&a za sve"};
constexpr BoxButton kNoToAll{IDNOTOALL, u"N&e za sve"};
constexpr BoxButton kTryAgain{IDTRYAGAIN, u"&Ponovni pokušaj"};
constexpr BoxButton kContinue{IDCONTINUE, u"&Nastavi"};
constexpr BoxButton kSkip{IDSKIP, u"&Preskoči"};
constexpr BoxButton kSkipAll{IDSKIPALL, u"P&reskoči sve"};
constexpr BoxButton kIgnoreAll{IDIGNOREALL, u"I&gnoriši sve"};
constexpr BoxButton kHelp{IDHELP, u"&Pomoć"};

std::vector<BoxButton> setButtons(unsigned type) {
    switch (type & 0xF) {
    case MB_OKCANCEL: return {kOk, kCancel};
    case MB_ABORTRETRYIGNORE: return {kAbort, kRetry, kIgnore};
    case MB_YESNOCANCEL:
    case MB_YESNO: {
        // The "to all" bits count only in these two sets. MB_YESNOCANCEL with both gives Yes, Yes
        // to all, No, No to all, Cancel. The order matters, because the default button is an index
        // into this list.
        std::vector<BoxButton> b{kYes};
        if (type & MB_YESTOALL) b.push_back(kYesToAll);
        b.push_back(kNo);
        if (type & MB_NOTOALL) b.push_back(kNoToAll);
        if ((type & 0xF) == MB_YESNOCANCEL) b.push_back(kCancel);
        return b;
    }
    case MB_RETRYCANCEL: return {kRetry, kCancel};
    case MB_CANCELTRYCONTINUE: return {kCancel, kTryAgain, kContinue};
    case MB_CONTINUEABORT: return {kContinue, kAbort};
    case MB_SKIPSKIPALLCANCEL: return {kSkip, kSkipAll, kCancel};
    case MB_IGNOREIGNOREALLCANCEL: return {kIgnore, kIgnoreAll, kCancel};
    default: return {kOk};  // 0 and 10..15
    }
}

const std::u16string kSeparator = u"---------------------------\r\n";

}  // namespace

std::vector<BoxButton> boxButtons(unsigned type) {
    auto b = setButtons(type);
    if (type & MB_HELP) b.push_back(kHelp);
    return b;
}

int defaultButtonIndex(unsigned type) {
    // The field is a zero-based index: MB_DEFBUTTON2 (0x100) gives 1, which in MB_YESNO is No.
    // MB_DEFBUTTON3 gives 2, past the end of that set, so the first button is used instead; with
    // MB_HELP added the list has three entries and 2 picks Help.
    unsigned n = (type >> 8) & 0xF;
    if (n >= 1 && n <= 5 && n < boxButtons(type).size()) return static_cast<int>(n);
    return 0;
}

bool escapeCloses(unsigned type) {
    // Uses the set without Help: counting Help would give an OK box two buttons and Escape would
    // stop closing it.
    for (const auto& b : setButtons(type))
        if (b.id == IDCANCEL) return true;
    return setButtons(type).size() == 1;  // the OK box
}

int escapeAnswer(unsigned type) {
    auto b = setButtons(type);
    if (escapeCloses(type)) return b.size() == 1 ? IDOK : IDCANCEL;
    // No Cancel and more than one button: MB_YESNO gives IDNO, MB_ABORTRETRYIGNORE gives IDIGNORE.
    return b.back().id;
}

unsigned checkBoxBit(unsigned type) {
    // If several of these bits are set, the first in this order wins, so the caption and the bit
    // always agree.
    for (unsigned bit : {MB_DONOTASKAGAIN, MB_DONOTTELLAGAIN, MB_DONOTSHOWAGAIN})
        if (type & bit) return bit;
    return 0;
}

const char16_t* checkBoxCaption(unsigned type) {
    switch (checkBoxBit(type)) {
    case MB_DONOTASKAGAIN: return u"Ne pitaj me više";
    case MB_DONOTTELLAGAIN: return u"Ne obaveštavaj me više";
    case MB_DONOTSHOWAGAIN: return u"Ne prikazuj više";
    default: return nullptr;
    }
}

std::u16string boxClipboardText(const std::u16string& title, const std::u16string& text,
                                 const std::vector<std::u16string>& buttonCaptions) {
    std::u16string out = kSeparator;
    out += title.substr(0, 1000) + u"\r\n" + kSeparator;
    out += text.substr(0, 4000) + u"\r\n" + kSeparator;
    for (const auto& caption : buttonCaptions) {
        // The mnemonic marks go before the cut, so they don't use up the 199 characters: "D&a za
        // sve" is copied as "Da za sve".
        std::u16string plain;
        for (char16_t c : caption)
            if (c != u'&') plain += c;
        out += plain.substr(0, 199) + u"   ";
    }
    out += u"\r\n" + kSeparator;
    return out;
}

}  // namespace sys

int MsgBox(const std::u16string& text, unsigned type, const void*) {
    sys::MessageBoxRequest request;
    request.kind = sys::BoxKind::Program;
    request.text = text;
    request.type = type;
    return sys::presenter().messageBox(request);
}
