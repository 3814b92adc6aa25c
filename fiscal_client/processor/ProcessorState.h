#pragma once
// What a new message item records of the processor client: the processor in
// use and which processors count as available, learnt without a REST call.
// The application installs the client here; tests install their own. With
// none installed no processor is in use and neither counts as available.
#include "platform/sys/scoped_hook.h"

// Processor in use, as the whole register numbers it.
enum Processor : int { kNoProcessor = 0, kVpfr = 1, kLpfr = 2 };

struct ProcessorState {
    int processor = kNoProcessor;
    bool vpfrAvailable = false;  // its availability value is not 0 (never tested counts)
    bool lpfrAvailable = false;
};

class ProcessorStateSource {
public:
    virtual ~ProcessorStateSource() = default;
    // The client's choice with no new check, silent and quiet, so asking
    // never reports anything itself.
    virtual ProcessorState CurrentProcessorState() = 0;
};

// The installed source, or null.
ProcessorStateSource* GetProcessorStateSource();
// Installs (null uninstalls) and returns the previous one.
ProcessorStateSource* SetProcessorStateSource(ProcessorStateSource* source);
using ScopedProcessorStateSource = sys::ScopedHook<ProcessorStateSource*, &SetProcessorStateSource>;
