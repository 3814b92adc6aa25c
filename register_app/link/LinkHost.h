#pragma once
// What the accounting link needs of the application: the message list, the
// main frame's link pane and timer, and the end of the run. The application
// installs its frame here; tests install a recording host. With none
// installed messages go to stderr and the rest does nothing.
#include <string>

#include "platform/sys/scoped_hook.h"

namespace repl {

// The link pane's states.
enum LinkState { kLinkConnected = 0, kLinkStopped = 1, kLinkLost = 2 };

class LinkHost {
public:
    virtual ~LinkHost() = default;
    // One message through the message list; severity 0 none, 1 warning, 2 error.
    virtual void ReportMessage(const std::u16string& text, bool silent, bool blocking, int severity,
                               bool logged) = 0;
    virtual void SetLinkIndicator(int state) = 0;
    // Free text in the link pane, in red or black, until the next state.
    virtual void SetLinkPaneText(const std::u16string& text, bool red) = 0;
    virtual void StopLinkTimer() = 0;
    virtual void StartLinkTimer() = 0;
    // Ends the run once the current command has returned: open dialogs, the
    // register menu and the main loop close as after a normal close.
    virtual void QueueExit() = 0;
};

LinkHost* GetLinkHost();
// Installs (null uninstalls) and returns the previous host.
LinkHost* SetLinkHost(LinkHost* host);
using ScopedLinkHost = sys::ScopedHook<LinkHost*, &SetLinkHost>;

// The installed host's calls, or their stand-ins when none is installed.
void Report(const std::u16string& text, bool silent, bool blocking, int severity, bool logged);
// Silent, severity 0, logged: the link's own log lines.
void Log(const std::u16string& text);
void SetIndicator(int state);
void SetPaneText(const std::u16string& text, bool red);
void StopTimer();
void StartTimer();
void QueueExit();

}  // namespace repl
