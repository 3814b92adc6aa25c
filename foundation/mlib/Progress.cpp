/*
 * Drives the progress display of a long operation, leaving the drawing to virtual methods of the
 * concrete window. ProgressDlgScope finds or makes a window in a slot; the operation calls
 * SetRange, then Step whenever its item count reaches the value last returned. ReportError shows
 * the message list and, where the window can stay open, sets keepOpen_, which makes DestroyWindow
 * refuse at the end of the scope. The window deletes itself through Dispose and clears its slot
 * first, so the slot tells whether it still exists.
 */
#include "foundation/mlib/Progress.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "platform/sys/presenter.h"
#include "platform/sys/utf.h"

namespace {

std::function<std::int64_t()>& installedClock() {
    static std::function<std::int64_t()> c;
    return c;
}

ProgressWindowFactory& factory() {
    static ProgressWindowFactory f;
    return f;
}

// Measures on a copy because vsnprintf uses up the list; args itself is left for the second pass
// and for the caller's va_end. A failed or empty format gives an empty text.
std::u16string format(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<size_t>(n));
    return sys::fromUtf8(out);
}

constexpr std::int64_t kSlowMs = 1500;
constexpr std::int64_t kBeepAfterMs = 10000;

}  // namespace

ProgressWindow::ProgressWindow(ProgressWindow** slot, bool show) : slot_(slot), show_(show) {}

ProgressWindow::~ProgressWindow() = default;

std::int64_t ProgressWindow::Now() {
    if (installedClock()) return installedClock()();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// After the swap c holds the previous clock, so the caller can put it back. Start times already
// taken are not adjusted to the new clock.
std::function<std::int64_t()> ProgressWindow::SetClock(std::function<std::int64_t()> c) {
    std::swap(installedClock(), c);
    return c;
}

// Calls pure virtual methods, so it must run from a derived class and not from the base
// constructor.
void ProgressWindow::Init() {
    start_ = Now();
    ShowTitle(title_);
    if (show_) ShowIfSlow(false);
}

void ProgressWindow::SetTitle(const std::u16string& title) {
    title_ = title;
    ShowTitle(title);
}

void ProgressWindow::SetText(const std::u16string& text, bool addToList, bool upperCase) {
    ShowStatus(text);
    // The leading CR makes an empty first piece, which AddLines turns into a blank separating line
    // or drops when the list is empty.
    if (addToList) AddLines(u"\r" + (upperCase ? WideUpper(text) : text));
    if (show_) Refresh();
}

double ProgressWindow::SetRange(int items) {
    percent_ = 0;
    bar_ = 0;
    ShowBar(0);
    if (items <= 0) {
        // Nothing to count: never step; the bar fills when the window closes.
        itemsPerStep_ = 0;
        percentPerStep_ = 0;
        next_ = INT_MAX;
        return next_;
    }
    // One of the two steps is always 1: 250 items give a step every 2.5 items for 1 percent, 40
    // items a step at each item for 2.5 percent.
    itemsPerStep_ = std::max(1.0, items / 100.0);
    percentPerStep_ = std::max(1.0, 100.0 / items);
    next_ = itemsPerStep_;
    return next_;
}

double ProgressWindow::Step() {
    percent_ += percentPerStep_;
    // The 0.1 absorbs rounding in the repeated additions, so three steps of 33.33... reach 100 and
    // not 99; min caps surplus steps.
    int bar = std::min(100, static_cast<int>(percent_ + 0.1));
    if (bar != bar_) {
        bar_ = bar;
        ShowBar(bar_);
    }
    next_ += itemsPerStep_;
    if (show_) Refresh();
    return next_;
}

void ProgressWindow::SetBarFull() {
    bar_ = 100;
    ShowBar(100);
}

void ProgressWindow::ReportError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::u16string message = format(fmt, args);
    va_end(args);
    ShowMessages();
    AddLines(message);
}

void ProgressWindow::AddMessage(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::u16string message = format(fmt, args);
    va_end(args);
    AddLines(message);
}

void ProgressWindow::AddLines(const std::u16string& text) {
    size_t begin = 0;
    bool first = true;
    // The <= lets a text that ends in CR yield a last empty line: "a\r" gives "a" and "".
    while (begin <= text.size()) {
        size_t end = text.find(u'\r', begin);
        if (end == std::u16string::npos) end = text.size();
        std::u16string piece = text.substr(begin, end - begin);
        if (!(first && piece.empty() && ListEmpty())) AddLine(piece);
        first = false;
        begin = end + 1;
        if (begin < text.size() && text[begin] == u'\n') ++begin;  // CR LF is one break
    }
}

void ProgressWindow::ShowIfSlow(bool onlyWhenSlow) {
    if (IsShown()) return;
    if (onlyWhenSlow && Now() - start_ <= kSlowMs) return;
    ShowNow();
}

void ProgressWindow::ShowMessages() {
    // Once the window is kept open, further errors do not show or enlarge it again.
    if (keepOpen_) return;
    ShowNow();
    ShowLarge();
    keepOpen_ = CanStayOpen();
}

// True means that Dispose has run and the pointer must no longer be used; false means the window
// is still there.
bool ProgressWindow::DestroyWindow() {
    SetBarFull();
    if (keepOpen_) return false;
    Destroy();
    return true;
}

void ProgressWindow::Close() {
    keepOpen_ = false;
    Destroy();
}

void ProgressWindow::Destroy() {
    // Must precede Dispose, which deletes this object; a slot that now holds another window is
    // left alone.
    if (slot_ && *slot_ == this) *slot_ = nullptr;
    Dispose();
}

HeadlessProgressWindow::HeadlessProgressWindow(ProgressWindow** slot, bool show) : ProgressWindow(slot, show) {
    // Init's virtual calls reach this class's overrides here, as its own members are already
    // constructed.
    Init();
}

int HeadlessProgressWindow::AddLine(const std::u16string& line) {
    lines.push_back(line);
    if (!line.empty()) std::fprintf(stderr, "%s\n", sys::toUtf8(line).c_str());
    return static_cast<int>(lines.size()) - 1;
}

ProgressWindowFactory SetProgressWindowFactory(ProgressWindowFactory f) {
    std::swap(factory(), f);
    return f;
}

ProgressDlgScope::ProgressDlgScope(ProgressWindow** slot, bool show)
    : slot_(slot ? slot : &ownSlot_), existed_(*slot_ != nullptr) {
    if (existed_) return;
    *slot_ = factory() ? factory()(slot_, show) : new HeadlessProgressWindow(slot_, show);
}

ProgressDlgScope::~ProgressDlgScope() {
    // The slot is also empty when the user has closed the window meanwhile; then there is nothing
    // to close and no beep.
    if (existed_ || !*slot_) return;
    ProgressWindow* window = *slot_;
    // Read before DestroyWindow, which may delete the window.
    std::int64_t took = ProgressWindow::Now() - window->StartTime();
    if (!window->DestroyWindow() && slot_ == &ownSlot_)
        window->slot_ = nullptr;  // kept open: it must not clear this slot later
    if (took > kBeepAfterMs) {
        sys::presenter().beep(500, 300);
        sys::presenter().beep(500, 400);
    }
}

std::u16string WideUpper(std::u16string text) {
    // In the first Latin ranges capitals are even, so clearing the low bit does it (0x107 to
    // 0x106); in the next ones they are odd, so even codes drop by one (0x17E to 0x17D). Units
    // outside the ranges pass unchanged.
    for (char16_t& c : text) {
        if (c >= u'a' && c <= u'z') c -= 0x20;
        else if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;
        else if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) c &= ~1;
        else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) { if (!(c & 1)) --c; }
        else if (c >= 0x430 && c <= 0x44F) c -= 0x20;
        else if (c >= 0x450 && c <= 0x45F) c -= 0x50;
    }
    return text;
}
