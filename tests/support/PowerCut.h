#pragma once
// Power cuts at every call of the file-I/O seam: the run is repeated with
// the power going at its 1st, 2nd, ... call (that call and every later one
// fail and reach nothing), then the disk is cut back to what the syncs had
// made durable (sys::PowerCutFileIo) and checked, until a run finishes
// before the power goes.
#include <functional>

namespace testing_support {

// prepare: sets up the disk before each run. run: closes every file it
// opens; throwing is allowed only once the power has gone. check: sees the
// disk after the cut; n is the call the power went at, done that the run
// finished first (the last round).
void PowerCutAtEveryCall(const std::function<void()>& prepare, const std::function<void()>& run,
                         const std::function<void(int n, bool done)>& check);

}  // namespace testing_support
