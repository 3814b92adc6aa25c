#pragma once
// The format upgrade of a record file ("X.dat" of one record size to
// another), behind the progress window.
//
// The new file is built and read back beside the old one ("X.new"), the old
// file gets a second name "X.old" (a hard link, or an exclusive byte copy
// where the file system has none), and the new file is renamed over "X.dat".
// "X.dat" is therefore at every moment either the whole old file or the
// whole, verified new one; a crash leaves at most a ".new" (removed by the
// next run) or a ".old" identical to the old file (accepted by the next
// run). An existing ".old" of other contents is never replaced. Success is
// reported only once a sync of the folder has made the new name durable, so
// a power cut never brings back an old file reported converted.
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class ProgressWindow;

struct FileUpgrade {
    std::u16string folder;
    std::u16string name;  // "X.dat"
    int oldSize = 0;
    int newSize = 0;
    int newHeaderSize = 0;
    // One old record (zeros past a cut by the file's end) into a zeroed new one.
    std::function<void(const char* oldRecord, char* newRecord)> convert;
    // The new file's header block, taken while the old file is held.
    std::function<std::vector<char>()> header;
};

struct FileUpgradeFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// True when converted or when nothing is to be done (no file, an empty one,
// one of the new record size). Any failure throws FileUpgradeFailed or a
// file error and leaves the folder as it was.
bool RunFileUpgrade(const FileUpgrade& upgrade, ProgressWindow* progress);
