/*
 * Routes a question, a pause, an error report and a log notice through four replaceable functions.
 * Each sits in its own function-local static, so it is constructed on first use, even during
 * static initialisation elsewhere. An empty function means nothing is installed and selects the
 * built-in fallback.
 */
#include "platform/sys/prompts.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/sys/utf.h"

namespace sys {
namespace {
YesNoAsker& asker() { static YesNoAsker f; return f; }
Sleeper& sleeper() { static Sleeper f; return f; }
ErrorReporter& reporter() { static ErrorReporter f; return f; }
NoticeLogger& logger() { static NoticeLogger f; return f; }
}  // namespace

bool askYesNo(const std::u16string& text) {
    return asker() ? asker()(text) : false;
}

void sleepMs(int milliseconds) {
    if (sleeper())
        sleeper()(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void reportError(const std::u16string& text) {
    if (reporter())
        reporter()(text);
    else
        std::fprintf(stderr, "%s\n", toUtf8(text).c_str());
}

void logNotice(const std::u16string& text) {
    if (logger())
        logger()(text);
    else
        std::fprintf(stderr, "%s\n", toUtf8(text).c_str());
}

// After the swap the parameter holds the old function, which is what gets returned. Passing an
// empty function brings the fallback back.
YesNoAsker setYesNoAsker(YesNoAsker f) { std::swap(asker(), f); return f; }
Sleeper setSleeper(Sleeper f) { std::swap(sleeper(), f); return f; }
ErrorReporter setErrorReporter(ErrorReporter f) { std::swap(reporter(), f); return f; }
NoticeLogger setNoticeLogger(NoticeLogger f) { std::swap(logger(), f); return f; }

}  // namespace sys
