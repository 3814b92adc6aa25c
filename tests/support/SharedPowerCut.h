#pragma once
// Power cuts of a shared folder at every call of one process's file-I/O seam
// (sys::SharedPowerCutFileIo): the run is repeated with the power going at
// its 1st, 2nd, ... call, and where that call writes files out (a sync or a
// round of syncs) once more for each page it changes, torn there. The disk
// is then cut back to what the syncs made durable and checked, until a run
// finishes before the power goes.
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/shared_power_cut.h"

namespace testing_support {

struct SharedCut {
    int call;
    int tornPage = -1;  // -1: the call reached nothing

    std::string Text() const;
};

// tornPages: also the torn write-outs. prepare: sets up the disk before
// each run (the model is armed after it).
// run: closes every file it opens; throwing is allowed only once the power
// has gone. check: sees the disk after the cut; done when the run finished
// first (the last round).
void SharedCutAtEveryCall(sys::SharedDisk& disk, const std::vector<std::string>& roots, sys::CutCount count,
                          bool tornPages, const std::function<void()>& prepare, const std::function<void()>& run,
                          const std::function<void(const SharedCut& cut, bool done)>& check);

}  // namespace testing_support
