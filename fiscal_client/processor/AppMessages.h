#pragma once
// The application's message function and its one log. Start-up reports
// before the configuration record is loaded, so the log is made (and pruned)
// at its first use, with the record's number of days when there is one.
#include <memory>
#include <string>
#include <string_view>

#include "fiscal_client/processor/CMsgLogFile.h"

class AppMessages {
public:
    // logDays: the record's value, or 0 while no record is loaded (14 then).
    explicit AppMessages(CMsgLogFile::LogDaysSource logDays = {}, std::u16string folder = {});

    CMsgLogFile& Log();
    void ShowMessages(MsgList list) { Log().ShowMessages(std::move(list)); }
    // text as shown; severity 0 none, 1 warning, 2 error.
    void ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity, bool writeToLog);

private:
    CMsgLogFile::LogDaysSource logDays_;
    std::u16string folder_;
    std::unique_ptr<CMsgLogFile> log_;
};
