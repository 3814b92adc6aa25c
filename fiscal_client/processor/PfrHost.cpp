/*
 * Keeps one process-wide host pointer, not owned, and falls back to a do-nothing host.
 */
#include "fiscal_client/processor/PfrHost.h"

#include <utility>

namespace {

PfrHost* installed = nullptr;

}  // namespace

PfrHost& GetPfrHost() {
    static NullPfrHost none;
    return installed ? *installed : none;
}

PfrHost* SetPfrHost(PfrHost* host) { return std::exchange(installed, host); }
