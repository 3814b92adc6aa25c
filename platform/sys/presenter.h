#pragma once
// What the core shows to the user or takes from the desktop: message boxes,
// the save-file picker, help, beeps and the clipboard. The application
// installs the Qt presenter; tests install a scripted one. With nothing
// installed a headless presenter answers: boxes print their text to stderr
// and get the answer of Escape, the picker is cancelled, beeps are silent and
// the clipboard is kept in memory.
#include <optional>
#include <string>

#include "platform/sys/scoped_hook.h"

namespace sys {

enum class BoxKind {
    Program,   // the system's own box (default caption "Vesbo")
    Standard,  // the framework's standard box (default caption "Vesbo" too)
    Plain,     // the platform's plain box (system-modal error bypass)
};

struct MessageBoxRequest {
    BoxKind kind = BoxKind::Program;
    std::u16string text;
    std::optional<std::u16string> caption;  // none: the kind's default
    unsigned type = 0;                      // message-box style bits
    unsigned helpContext = 0;
};

struct SaveFileRequest {
    std::u16string proposedName;      // "ErrorLog.txt"
    std::u16string defaultExtension;  // "txt"
    std::u16string filter;            // "Tekst (*.txt)"; empty = all files
};

class Presenter {
public:
    virtual ~Presenter() = default;
    // The id of the button that ended the box.
    virtual int messageBox(const MessageBoxRequest& request) = 0;
    // The chosen path, or none when the user cancelled. Overwriting an
    // existing file has been confirmed when a path comes back.
    virtual std::optional<std::u16string> saveFileName(const SaveFileRequest& request) = 0;
    virtual void help(unsigned context) = 0;
    // A tone of the given frequency and length.
    virtual void beep(int hertz, int milliseconds) = 0;
    // The platform's sound for a box's icon bits (0x10, 0x20, 0x30, 0x40 or 0).
    virtual void messageBeep(unsigned iconBits) = 0;
    virtual void setClipboardText(const std::u16string& text) = 0;
};

// The installed presenter, or the headless one.
Presenter& presenter();
// Installs a presenter (null = headless) and returns the previous one (null
// when the headless one was in use). The caller keeps ownership.
Presenter* setPresenter(Presenter* presenter);

using ScopedPresenter = ScopedHook<Presenter*, &setPresenter>;

}  // namespace sys
