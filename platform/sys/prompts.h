#pragma once
// Questions and pauses the core needs from its host. The application installs
// its dialogs; tests install scripted answers. With nothing installed the
// question answers No, the report and the log's notices go to stderr and
// sleeping really sleeps.
#include <functional>
#include <string>

#include "platform/sys/scoped_hook.h"

namespace sys {

using YesNoAsker = std::function<bool(const std::u16string& text)>;
using Sleeper = std::function<void(int milliseconds)>;
using ErrorReporter = std::function<void(const std::u16string& text)>;
using NoticeLogger = std::function<void(const std::u16string& text)>;

// The standard Yes/No box (file retries, users dialogs). True = Yes.
bool askYesNo(const std::u16string& text);
void sleepMs(int milliseconds);
// The standard error report of an exception.
void reportError(const std::u16string& text);
// A line for the log that nobody need answer (a damaged file set aside).
void logNotice(const std::u16string& text);

// Each returns the previous function so a scope can put it back. Tests
// script the question with testing_support::ScopedRetryAnswer and the pauses
// with testing_support::ScopedSleeper.
YesNoAsker setYesNoAsker(YesNoAsker asker);
Sleeper setSleeper(Sleeper sleeper);
ErrorReporter setErrorReporter(ErrorReporter reporter);
NoticeLogger setNoticeLogger(NoticeLogger logger);
using ScopedYesNoAsker = ScopedHook<YesNoAsker, &setYesNoAsker>;
using ScopedErrorReporter = ScopedHook<ErrorReporter, &setErrorReporter>;
using ScopedNoticeLogger = ScopedHook<NoticeLogger, &setNoticeLogger>;

}  // namespace sys
