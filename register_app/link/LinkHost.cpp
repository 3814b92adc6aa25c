/*
 * Routes the link's messages and frame requests to one process-wide host pointer, tested on each
 * call so the link also runs without a frame.
 */
#include "register_app/link/LinkHost.h"

#include <cstdio>

#include "platform/sys/utf.h"

namespace repl {
namespace {
LinkHost* g_host = nullptr;
}

LinkHost* GetLinkHost() { return g_host; }

// The host is not owned: it must stay alive until another, or null, is installed. The returned
// pointer lets a scope put the earlier one back.
LinkHost* SetLinkHost(LinkHost* host) {
    LinkHost* previous = g_host;
    g_host = host;
    return previous;
}

void Report(const std::u16string& text, bool silent, bool blocking, int severity, bool logged) {
    // Without a host only the text survives; the flags and severity are dropped.
    if (g_host)
        g_host->ReportMessage(text, silent, blocking, severity, logged);
    else
        std::fprintf(stderr, "%s\n", sys::toUtf8(text).c_str());
}

void Log(const std::u16string& text) { Report(text, true, false, 0, true); }

void SetIndicator(int state) {
    if (g_host)
        g_host->SetLinkIndicator(state);
}

void SetPaneText(const std::u16string& text, bool red) {
    if (g_host)
        g_host->SetLinkPaneText(text, red);
}

void StopTimer() {
    if (g_host)
        g_host->StopLinkTimer();
}

void StartTimer() {
    if (g_host)
        g_host->StartLinkTimer();
}

void QueueExit() {
    if (g_host)
        g_host->QueueExit();
}

}  // namespace repl
