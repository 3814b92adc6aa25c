#pragma once
// The presenter on Qt: plain message boxes, the save-file dialog, the
// system beep and the clipboard. The user interface derives from it to show
// the system's own message box.
#include "platform/sys/presenter.h"

namespace plat {

class QtPresenter : public sys::Presenter {
public:
    int messageBox(const sys::MessageBoxRequest& request) override;
    std::optional<std::u16string> saveFileName(const sys::SaveFileRequest& request) override;
    void help(unsigned context) override;
    void beep(int hertz, int milliseconds) override;
    void messageBeep(unsigned iconBits) override;
    void setClipboardText(const std::u16string& text) override;
};

// The box's caption when the request names none.
std::u16string defaultCaption(const sys::MessageBoxRequest& request);

}  // namespace plat
