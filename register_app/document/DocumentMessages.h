#pragma once
// The error items the receipt document collects while it pays or has a
// receipt signed, and the lines it only logs.
#include <string>

#include "fiscal_client/processor/MsgItem.h"
#include "fiscal_client/processor/PfrHost.h"

namespace doc {

// One error item at the end of errors, shown with the others when the command ends.
inline void AddError(MsgList& errors, std::u16string text) {
    MsgList one = MakeMsgList(text, false, false, kSeverityError, true);
    errors.insert(errors.end(), one.begin(), one.end());
}

// An error line for the message list's log only.
inline void LogError(std::u16string text) {
    GetPfrHost().ShowMessages(MakeMsgList(text, true, false, kSeverityError, true));
}

}  // namespace doc
