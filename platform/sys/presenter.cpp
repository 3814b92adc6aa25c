/*
 * Holds the current presenter and supplies a headless one when none is installed, so callers of
 * presenter() always get a usable object. The choice is made at each call, and a change takes
 * effect at the next one.
 */
#include "platform/sys/presenter.h"

#include <cstdio>

#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"

namespace sys {
namespace {

class HeadlessPresenter : public Presenter {
public:
    int messageBox(const MessageBoxRequest& request) override {
        std::fprintf(stderr, "%s\n", toUtf8(request.text).c_str());
        // Nobody can press a button, so an OK box gives IDOK and a Yes/No box IDNO.
        return escapeAnswer(request.type);
    }
    std::optional<std::u16string> saveFileName(const SaveFileRequest&) override { return std::nullopt; }
    void help(unsigned) override {}
    void beep(int, int) override {}
    void messageBeep(unsigned) override {}
    void setClipboardText(const std::u16string& text) override { clipboard_ = text; }

private:
    std::u16string clipboard_;
};

// Returns the pointer by reference so setPresenter can assign through it.
Presenter*& installed() {
    static Presenter* p = nullptr;
    return p;
}

}  // namespace

Presenter& presenter() {
    static HeadlessPresenter headless;
    return installed() ? *installed() : headless;
}

Presenter* setPresenter(Presenter* p) {
    Presenter* previous = installed();
    installed() = p;
    return previous;
}

}  // namespace sys
