/*
 * Keeps the process-wide state source, not owned; whoever installs it must keep it alive
 * meanwhile.
 */
#include "fiscal_client/processor/ProcessorState.h"

#include <utility>

namespace {
ProcessorStateSource* installed = nullptr;
}

ProcessorStateSource* GetProcessorStateSource() { return installed; }

ProcessorStateSource* SetProcessorStateSource(ProcessorStateSource* source) { return std::exchange(installed, source); }
