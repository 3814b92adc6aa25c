#pragma once
// errno -> file-error cause, the codes the record file reports (0..14 as the
// Windows framework numbers them: 2 not found, 5 access denied, 11 sharing
// violation, 12 lock violation, 13 disk full ...). The same errno means
// different things from different calls, so the operation is part of the key.
// Causes that have no errno (a share-sentinel conflict = 11, a probe conflict
// = 12, a read of nothing = 14) are decided by the caller.
namespace sys {

enum class FileOp { Open, Rename, Delete, Read, Write, Seek, Truncate, Lock, Sync, Close, Other };

int fileCauseOf(int error, FileOp op);

}  // namespace sys
