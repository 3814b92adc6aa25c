#pragma once
// One message of the processor client or the application, and the list that
// is shown in one box and logged line by line (CMsgLogFile).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum Severity : int { kSeverityNone = 0, kSeverityWarning = 1, kSeverityError = 2 };

struct MsgItem {
    // Records the installed processor state (ProcessorState.h) at once.
    MsgItem();

    int32_t code = 0;             // 1000..2999: the processor's status and error codes
    int32_t severity = kSeverityNone;
    std::u16string text;
    std::u16string fallbackText;  // shown when text is empty
    std::u16string fieldName;     // the request field a processor error concerns
    uint8_t isDataField = 0;      // fieldName goes before the text
    uint8_t vpfrAvailable = 0;
    uint8_t lpfrAvailable = 0;
    int32_t processor = 0;        // in use when the item was made
    uint8_t isProcessorCode = 0;  // set by CMsgLogFile::ShowMessages
    uint8_t pinContext = 0;       // an answer of the PIN verification
    uint8_t blocking = 0;         // no receipt can be issued until the cause is gone
    uint8_t silent = 1;           // logged only, not shown
    uint8_t writeToLog = 1;
};

using MsgList = std::vector<MsgItem>;

// One new item with code 0 and the values given.
MsgList MakeMsgList(std::u16string_view text, bool silent, bool blocking, int severity, bool writeToLog);
// A list of the one item given.
MsgList MakeMsgList(const MsgItem& item);

inline bool IsProcessorCode(int32_t code) { return code >= 1000 && code <= 2999; }
