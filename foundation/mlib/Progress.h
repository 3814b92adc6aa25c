#pragma once
// The progress window of long operations that run on the user-interface
// thread (reindexing, conversions, copies), as the operations drive it:
// title, status text, a bar that steps by percent, and a message list that
// keeps the window open once an error has been reported.
//
// The logic lives here, free of any toolkit; the user interface installs a
// factory that makes the real window. Without one a headless recorder is
// made, so the operations run (and are tested) without a display.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/scoped_hook.h"

class ProgressWindow {
public:
    // The caller's slot holds the window while it exists and is cleared when
    // it goes; show = make the window visible at once.
    ProgressWindow(ProgressWindow** slot, bool show);
    virtual ~ProgressWindow();
    ProgressWindow(const ProgressWindow&) = delete;
    ProgressWindow& operator=(const ProgressWindow&) = delete;

    void SetTitle(const std::u16string& title);
    // The status text; with addToList also the list, after an empty line
    // unless the list is empty, upper-cased when asked. Never a format.
    void SetText(const std::u16string& text, bool addToList, bool upperCase);
    // The item count at which to step first; none (a huge count) for n <= 0.
    double SetRange(int items);
    // Moves the bar and returns the next item count at which to step.
    double Step();
    // Formats (UTF-8 %s, amounts preformatted), shows the list and adds the
    // message's lines to it.
    void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Adds the message's lines without showing the list.
    void AddMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Makes the window visible, repainted and focused; with onlyWhenSlow not
    // before 1.5 s have passed since it opened.
    void ShowIfSlow(bool onlyWhenSlow);
    // Grows the window to show the list and keeps it open.
    void ShowMessages();
    // Sets the bar full and closes the window unless it is kept open (false).
    bool DestroyWindow();
    // The user's Close or Escape: closes even a kept window.
    void Close();
    // Adds text split at carriage returns; a first empty piece is skipped
    // while the list is empty.
    void AddLines(const std::u16string& text);

    bool KeepOpen() const { return keepOpen_; }
    int BarPercent() const { return bar_; }
    bool ShowFlag() const { return show_; }
    std::int64_t StartTime() const { return start_; }

    // Milliseconds of a monotonic clock; tests install their own.
    static std::int64_t Now();
    static std::function<std::int64_t()> SetClock(std::function<std::int64_t()> clock);

protected:
    // Derived windows call this once they can show things (the dialog's
    // initialisation): takes the start time, shows the title, and with the
    // show flag shows the window.
    void Init();

    virtual void ShowTitle(const std::u16string& title) = 0;
    virtual void ShowStatus(const std::u16string& text) = 0;
    virtual void ShowBar(int percent) = 0;
    virtual void Refresh() = 0;  // repaint at once, no event processing
    virtual bool IsShown() const = 0;
    virtual void ShowNow() = 0;
    virtual void ShowLarge() = 0;
    virtual int AddLine(const std::u16string& line) = 0;
    virtual bool ListEmpty() const = 0;
    // A window nobody can close must not stay open.
    virtual bool CanStayOpen() const { return true; }
    // Removes the window and deletes this object.
    virtual void Dispose() = 0;

private:
    friend class ProgressDlgScope;
    void Destroy();
    void SetBarFull();

    ProgressWindow** slot_;
    bool show_;
    std::u16string title_;
    bool keepOpen_ = false;
    double itemsPerStep_ = 1;
    double next_ = 0;
    double percentPerStep_ = 1;
    double percent_ = 0;
    int bar_ = 0;
    std::int64_t start_ = 0;
};

// The recorder used when no user interface is installed.
class HeadlessProgressWindow : public ProgressWindow {
public:
    HeadlessProgressWindow(ProgressWindow** slot, bool show);

    std::u16string title, status;
    std::vector<std::u16string> lines;
    bool shown = false, large = false;

protected:
    void ShowTitle(const std::u16string& t) override { title = t; }
    void ShowStatus(const std::u16string& t) override { status = t; }
    void ShowBar(int) override {}
    void Refresh() override {}
    bool IsShown() const override { return shown; }
    void ShowNow() override { shown = true; }
    void ShowLarge() override { large = true; }
    int AddLine(const std::u16string& line) override;
    bool ListEmpty() const override { return lines.empty(); }
    bool CanStayOpen() const override { return false; }
    void Dispose() override { delete this; }
};

using ProgressWindowFactory = std::function<ProgressWindow*(ProgressWindow** slot, bool show)>;
// Returns the previous factory; an empty one means headless.
ProgressWindowFactory SetProgressWindowFactory(ProgressWindowFactory factory);
using ScopedProgressWindowFactory = sys::ScopedHook<ProgressWindowFactory, &SetProgressWindowFactory>;
using ScopedProgressClock = sys::ScopedHook<std::function<std::int64_t()>, &ProgressWindow::SetClock>;

// The scope of one long operation: opens the window when the slot is empty
// (an outer operation's window is used as it is and left open), and at the
// end closes it, with two beeps when the operation took more than 10 s.
// slot null: the scope holds the window itself, and a window kept open for
// its messages outlives the scope on its own until the user closes it.
class ProgressDlgScope {
public:
    ProgressDlgScope(ProgressWindow** slot, bool show);
    ~ProgressDlgScope();
    ProgressDlgScope(const ProgressDlgScope&) = delete;
    ProgressDlgScope& operator=(const ProgressDlgScope&) = delete;

    ProgressWindow* operator->() const { return *slot_; }
    ProgressWindow* get() const { return *slot_; }

private:
    ProgressWindow* ownSlot_ = nullptr;
    ProgressWindow** slot_;
    bool existed_;
};

// Upper case of the Latin and Cyrillic letters the program writes.
std::u16string WideUpper(std::u16string text);
