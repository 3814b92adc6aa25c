#pragma once
// Opening a file with the access a caller asks for, for files that are not
// record files (text files). Read-write opens and emptying go through the
// file-I/O seam, so a test can fail them; read-only and write-only opens,
// which the seam has no mode for, are made here. The descriptor is always
// O_CLOEXEC; returns 0 or errno.
#include <string>

#include "platform/sys/file_io.h"

namespace sys {

enum class Access { Read, Write, ReadWrite };

// create: made when missing. truncate: an existing file is emptied.
int openForAccess(FileIo& io, const std::string& path, Access access, bool create, bool truncate, int& fd);

}  // namespace sys
