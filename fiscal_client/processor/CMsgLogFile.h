#pragma once
// The message list's box and its log, "Log.txt" in the data folder.
//
// Log.txt: UTF-16LE text with the mark FF FE (a file without lines is empty,
// without the mark). One line per logged message, ending in CR LF:
//   "dd.mm.yy HH:MM  " local time, then the message's line with every CR and
//   LF turned into '-'.
// Lines older than the configured number of days are dropped at start and at
// most once an hour after; the kept lines replace the file atomically, so a
// failure while pruning leaves the old log as it was.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fiscal_client/processor/MsgItem.h"
#include "foundation/mlib/CStdioFileEx.h"

// Gives the processor codes their texts, severity and blocking rule.
void CompleteProcessorCodes(MsgList& list);
// The item's line as the box and the log show it, once its code is completed.
std::u16string MessageLine(const MsgItem& item);

class CMsgLogFile : public MLib::CStdioFileEx {
public:
    // The configuration record's number of days a line is kept, read at
    // every pruning; outside 1..9999 it counts as 14.
    using LogDaysSource = std::function<int()>;
    static constexpr int kDefaultLogDays = 14;

    // Prunes at once. An empty folder is the data folder.
    explicit CMsgLogFile(LogDaysSource logDays = {}, std::u16string folder = {});

    // The entry point of every caller: completes the processor codes, then
    // WriteMessages.
    void ShowMessages(MsgList list);
    // Logs the items marked for the log and shows the box; a log that cannot
    // be opened or written loses the line, and the box is shown all the same.
    void WriteMessages(const MsgList& list);

    // Counted opening: nested users share one descriptor. A failed open
    // leaves the count at 0, so the next use tries again.
    bool Open();
    void Close();
    // The lines to keep, each with CR LF; empty when the file cannot be
    // opened. Throws FileError when a read fails.
    std::vector<std::u16string> ReadKeptLines();
    void Prune();

    const std::u16string& LogPath() const { return path_; }
    int64_t LastPruneTime() const { return lastPruneTime_; }
    int OpenCount() const { return openCount_; }
    int LogDays() const;

private:
    using CStdioFileEx::Open;

    LogDaysSource logDays_;
    std::u16string path_;
    int64_t lastPruneTime_ = 0;
    int32_t openCount_ = 0;
};

// "dd.mm.yy HH:MM  " of a time in the machine's zone.
std::u16string LogLinePrefix(int64_t time);
// The local time of a line's start when it is well formed: "d.m.y h:m", the
// year counted from 2000 and not before 1970; false for anything else, also
// for a date the system cannot turn into a time.
bool LogLineTime(std::u16string_view line, int64_t& time);
