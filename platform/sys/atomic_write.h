#pragma once
// Replaces a small file whole: the new bytes go to "<path>.tmp" (created
// O_EXCL | O_NOFOLLOW, mode 0600 whatever the umask), are synced, and the
// temporary is renamed over the path; a second name "<path>.old" holds the
// old file until the folder sync has made the new name durable, so a failed
// sync puts the old file back. At every moment the path names the whole old
// file or the whole new one; leftovers of a crash are removed by the next
// write, and are never the only copy.
#include <cstddef>
#include <string>

#include "platform/sys/file_cause.h"

namespace sys {

struct AtomicWriteResult {
    int error = 0;  // 0, or the errno of the call that failed
    FileOp op = FileOp::Other;
    explicit operator bool() const { return error == 0; }
};

AtomicWriteResult writeFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace sys
