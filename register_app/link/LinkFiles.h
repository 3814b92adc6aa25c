#pragma once
// The link's small files in the data folder and its whole-file copies.
//
// "RepTo.dat" (receipts stored on the accounting side) and "RepCFrom.dat"
// (journal entries taken over) are 4 bytes each, a signed little-endian
// count, no prefix. They are replaced whole through the atomic writer, so a
// crash leaves the old count or the new one, never an empty or torn file;
// a missing or short file (left by older versions) reads as 0.
//
// Copies read the source through the file-I/O seam and replace the
// destination through the atomic writer (a temporary name in the destination
// folder, synced, renamed over the old copy): a reader of the old copy keeps
// reading it until it opens the name again, and a failed copy leaves the old
// one whole.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace repl {

inline constexpr char16_t kRepToFile[] = u"RepTo.dat";
inline constexpr char16_t kRepCFromFile[] = u"RepCFrom.dat";

// 0 for a missing or short file; other errors are MLib::MFileException.
int32_t ReadCounter(const std::u16string& folder, const char16_t* name);
// MLib::MFileException when the file could not be replaced.
void WriteCounter(const std::u16string& folder, const char16_t* name, int32_t value);

// The whole file into out: 0, or the errno of the call that failed (ENOENT
// for a missing file).
int ReadFileBytes(const std::u16string& path, std::string& out);
// Copies folder/name over destinationFolder/name, creating the destination
// folder when missing; 0 or the errno that stopped it. With accept, bytes it
// refuses replace nothing (EBADMSG): the check sees exactly what would be
// written.
using CopyCheck = std::function<bool(std::string_view bytes)>;
int CopyFileAtomically(const std::u16string& destinationFolder, const std::u16string& sourceFolder,
                       const std::u16string& name, const CopyCheck& accept = {});
// Whether the file opens through the seam (a share that has gone fails
// here as it would for the accounting files).
bool FileOpens(const std::u16string& path);
// 0 when it opens, else the errno of the open (ENOENT for an empty path).
int OpenError(const std::u16string& path);

}  // namespace repl
