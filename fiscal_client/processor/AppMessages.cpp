/*
 * Turns a single text into a message list and passes it to a log created on first use. Log keeps
 * that one instance, so later calls reach the same log.
 */
#include "fiscal_client/processor/AppMessages.h"

AppMessages::AppMessages(CMsgLogFile::LogDaysSource logDays, std::u16string folder)
    : logDays_(std::move(logDays)), folder_(std::move(folder)) {}

CMsgLogFile& AppMessages::Log() {
    if (!log_)
        log_ = std::make_unique<CMsgLogFile>(logDays_, folder_);
    return *log_;
}

void AppMessages::ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity,
                                bool writeToLog) {
    ShowMessages(MakeMsgList(text, silent, blocking, severity, writeToLog));
}
