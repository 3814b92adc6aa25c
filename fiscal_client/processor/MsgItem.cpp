/*
 * Builds message items and one-item lists. A new item takes its processor fields from the
 * installed state source, so they show the moment it was made, not when it is shown.
 */
#include "fiscal_client/processor/MsgItem.h"

#include "fiscal_client/processor/ProcessorState.h"

MsgItem::MsgItem() {
    // With no source installed the three fields keep their zeros.
    if (ProcessorStateSource* source = GetProcessorStateSource()) {
        const ProcessorState state = source->CurrentProcessorState();
        vpfrAvailable = state.vpfrAvailable;
        lpfrAvailable = state.lpfrAvailable;
        processor = state.processor;
    }
}

MsgList MakeMsgList(std::u16string_view text, bool silent, bool blocking, int severity, bool writeToLog) {
    MsgItem item;
    item.text = text;
    item.silent = silent;
    item.blocking = blocking;
    item.severity = severity;
    item.writeToLog = writeToLog;
    return {item};
}

MsgList MakeMsgList(const MsgItem& item) { return {item}; }
