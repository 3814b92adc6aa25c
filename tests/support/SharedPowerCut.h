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
    bool keeps = false;     // only the kept pages of its write-out arrived, each whole
    std::vector<int> kept;

    std::string Text() const;
};

// What a write-out the power goes in may leave, besides nothing: a prefix
// torn at each page, or subsets of its changed pages, each page whole (all
// of them for a few pages; else each page alone, each page missing, every
// other page, either half, and a few drawn at random).
enum class PageCuts { None, Torn, Subsets };

// The subsets of pages 0..pages-1 that a Subsets sweep tries.
std::vector<std::vector<int>> PageSubsets(int pages);

// tornPages: also the torn write-outs. prepare: sets up the disk before
// each run (the model is armed after it).
// run: closes every file it opens; throwing is allowed only once the power
// has gone. check: sees the disk after the cut; done when the run finished
// first (the last round).
void SharedCutAtEveryCall(sys::SharedDisk& disk, const std::vector<std::string>& roots, sys::CutCount count,
                          bool tornPages, const std::function<void()>& prepare, const std::function<void()>& run,
                          const std::function<void(const SharedCut& cut, bool done)>& check);
void SharedCutAtEveryCall(sys::SharedDisk& disk, const std::vector<std::string>& roots, sys::CutCount count,
                          PageCuts pages, const std::function<void()>& prepare, const std::function<void()>& run,
                          const std::function<void(const SharedCut& cut, bool done)>& check);

}  // namespace testing_support
