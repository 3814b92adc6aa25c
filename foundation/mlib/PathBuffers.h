#pragma once
// The fixed-buffer forms of the path functions, for callers that keep paths
// in buffers of 260 units (the terminator included). They never write past
// the size: a result that does not fit, an empty text where the string form
// would throw, or a buffer without a terminator leaves the buffer as it was
// and gives false (-1 for FormatBuf256).
#include <cstddef>

namespace MLib {

inline constexpr size_t kPathBufSize = 260;

bool AddBackslash(char16_t* buffer, size_t size = kPathBufSize);
bool RemoveBackslash(char16_t* buffer, size_t size = kPathBufSize);
// A null name leaves the buffer as it is and succeeds.
bool AppendToPathBuf(char16_t* buffer, size_t size, const char16_t* name);
// out has the same size as the buffer.
bool SplitLastBuf(char16_t* buffer, char16_t* out, size_t size = kPathBufSize);
bool RemoveLastBuf(char16_t* buffer, size_t size = kPathBufSize);
// Appends and creates the folder (FileError cause 3 as CreateFolderTree); a
// joined path that does not fit creates nothing.
bool AppendAndCreateFolderBuf(char16_t* buffer, size_t size, const char16_t* name);

// A second terminator after the first.
bool MakeDoubleNulBuf(char16_t* buffer, size_t size = kPathBufSize);

// printf into a buffer of 256 units; the format is taken as UTF-8 after
// conversion, so a %s argument is a UTF-8 char string. The length, or -1.
int FormatBuf256(char16_t* buffer, const char16_t* format, ...);

}  // namespace MLib
