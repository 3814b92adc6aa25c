/*
 * Reads and writes text at a position, pos_, that the object keeps itself. Reading goes through
 * Peek, which serves bytes from a buffer and refills it at pos_, and the callers then move pos_ by
 * what they used. Writing bypasses the buffer and empties it, so that later reads see the new
 * bytes. Opening settles unicode_, which decides whether lines are handled as UTF-16 units or
 * converted through the code page.
 */
#include "foundation/mlib/CStdioFileEx.h"

#include <errno.h>

#include <limits>
#include <new>

#include "foundation/mlib/CodePage.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/file_io.h"
#include "platform/sys/open_access.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

constexpr size_t kChunk = 8192;  // even, so a UTF-16 unit never straddles a refill
constexpr std::string_view kUtf16Mark("\xFF\xFE", 2);
constexpr std::string_view kUtf8Mark("\xEF\xBB\xBF", 3);

sys::Access AccessOf(unsigned flags) {
    // The access is a number in the low two bits, not a set of flags, as modeRead is 0. For
    // example modeCreate | modeWrite is 0x1001, and masking leaves 1, write access.
    switch (flags & 3) {
    case CStdioFileEx::modeRead: return sys::Access::Read;
    case CStdioFileEx::modeWrite: return sys::Access::Write;
    default: return sys::Access::ReadWrite;
    }
}

// Low byte first: 41 01 gives 0x0141. The casts to unsigned char stop bytes from 0x80 up from
// being sign-extended into the high half. The caller makes sure that i + 1 is within bytes.
char16_t UnitAt(std::string_view bytes, size_t i) {
    return static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                 static_cast<unsigned char>(bytes[i + 1]) << 8);
}

}  // namespace

CStdioFileEx::CStdioFileEx(std::u16string_view path, unsigned flags) {
    if (const int e = OpenFd(path, flags))
        throw FileError(sys::fileCauseOf(e, sys::FileOp::Open), MPath(path).Text());
    flags_ = flags;
}

CStdioFileEx::~CStdioFileEx() {
    if (fd_ >= 0)
        sys::currentFileIo().close(fd_);
}

// Returns 0 or the error and leaves throwing to the caller. An earlier file is closed first, so
// after a failed open the object holds no file at all.
int CStdioFileEx::OpenFd(std::u16string_view path, unsigned flags) {
    if (fd_ >= 0) {
        sys::currentFileIo().close(fd_);
        fd_ = -1;
    }
    // The framework's create empties the file unless told to keep it.
    const bool create = (flags & modeCreate) != 0;
    // 0x1001 (create, write) empties an existing file; 0x3001, with modeNoTruncate added, keeps
    // its content.
    const bool truncate = create && !(flags & modeNoTruncate);
    const std::u16string normalized = MPath(path).Text();
    int fd = -1;
    if (const int e = sys::openForAccess(sys::currentFileIo(), sys::toUtf8(normalized), AccessOf(flags), create,
                                         truncate, fd))
        return e;
    fd_ = fd;
    path_ = normalized;
    pos_ = 0;
    // Without this Peek could serve bytes of the previous file, since it checks only offsets.
    buffered_ = 0;
    atStart_ = true;
    return 0;
}

unsigned CStdioFileEx::PrepareOpenFlags(unsigned flags) {
    unicode_ = (flags & modeUnicode) != 0;
    return flags_ = (flags & ~typeText) | typeBinary;
}

bool CStdioFileEx::Open(std::u16string_view path, unsigned flags, FileError* error) {
    flags = PrepareOpenFlags(flags);
    if (const int e = OpenFd(path, flags)) {
        if (error)
            *error = FileError(sys::fileCauseOf(e, sys::FileOp::Open), MPath(path).Text());
        return false;
    }
    // modeReadWrite alone (2) shares no bit with this mask, so such a file also goes by its mark.
    if (flags & (modeWrite | modeCreate))
        return true;
    // Peek leaves pos_ at 0, so the mark is still there for ReadString to skip. A file shorter
    // than two bytes counts as 8-bit text.
    unicode_ = Peek(2).substr(0, 2) == kUtf16Mark;
    return true;
}

void CStdioFileEx::RequireOpen(sys::FileOp op) const {
    if (fd_ < 0)
        Fail(EBADF, op);
}

void CStdioFileEx::Fail(int error, sys::FileOp op) const { throw FileError(sys::fileCauseOf(error, op), path_); }

// Refills from pos_ itself, not from the buffer's end, so leftover bytes are read again and the
// result is in one piece. With 8192 bytes buffered from offset 0, pos_ at 8191 and min 2, one byte
// is left and the next read starts at 8191. The view returned holds only until the next refill.
std::string_view CStdioFileEx::Peek(size_t min) {
    RequireOpen(sys::FileOp::Read);
    size_t have = 0;
    if (pos_ >= bufferAt_ && pos_ < bufferAt_ + static_cast<int64_t>(buffered_))
        have = static_cast<size_t>(bufferAt_ + static_cast<int64_t>(buffered_) - pos_);
    if (have < min) {
        buffer_.resize(kChunk);
        buffered_ = 0;
        size_t done = 0;
        if (const int e = sys::currentFileIo().pread(fd_, buffer_.data(), kChunk, pos_, done))
            Fail(e, sys::FileOp::Read);
        bufferAt_ = pos_;
        buffered_ = have = done;
    }
    return {buffer_.data() + (pos_ - bufferAt_), have};
}

void CStdioFileEx::SkipMark(std::string_view mark) {
    if (Peek(mark.size()).substr(0, mark.size()) == mark)
        pos_ += static_cast<int64_t>(mark.size());
}

bool CStdioFileEx::ReadString(std::u16string& line) {
    line.clear();
    try {
        // Only a mark that is there is dropped: a file made by an open with
        // the create flag may have none, and its first character counts.
        if (atStart_ && pos_ == 0) {
            if (unicode_)
                SkipMark(kUtf16Mark);
            else if (codePage_ == kUtf8CodePage)
                SkipMark(kUtf8Mark);
        }
        atStart_ = false;
        // Tells an empty line from the end of the file: "a\n\nb" gives "a", "", "b" and only then
        // false.
        bool any = false;
        bool lineFeed = false;
        if (unicode_) {
            while (!lineFeed) {
                const std::string_view bytes = Peek(2);
                const size_t usable = bytes.size() & ~size_t{1};  // an odd last byte is no unit
                if (usable == 0)
                    break;
                size_t i = 0;
                for (; i < usable && !lineFeed; i += 2) {
                    const char16_t unit = UnitAt(bytes, i);
                    if (unit == u'\n')
                        lineFeed = true;
                    else
                        line += unit;
                }
                // i counts the bytes used, the LF included, so the next call starts on the
                // following line.
                pos_ += static_cast<int64_t>(i);
                any = true;
            }
        } else {
            // The bytes of the whole line are collected before conversion, because a multi-byte
            // character may be split between two refills.
            std::string bytes;
            while (!lineFeed) {
                const std::string_view chunk = Peek(1);
                if (chunk.empty())
                    break;
                const size_t lf = chunk.find('\n');
                lineFeed = lf != std::string_view::npos;
                bytes.append(chunk.substr(0, lineFeed ? lf : chunk.size()));
                pos_ += static_cast<int64_t>(lineFeed ? lf + 1 : chunk.size());
                any = true;
            }
            if (any)
                line = CodePageToWide(bytes, codePage_);
        }
        if (!any)
            return false;
        // Done before the cut at NUL, so only a CR at the line's real end goes. "ab\r\r" keeps one
        // CR.
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        if (const size_t nul = line.find(u'\0'); nul != std::u16string::npos)
            line.resize(nul);
        return true;
    } catch (const std::bad_alloc&) {
        // A line too large for memory also ends in false, and its storage is given back, not just
        // emptied.
        line.clear();
        line.shrink_to_fit();
        return false;
    }
}

// Takes the bytes as UTF-16 units whatever unicode_ says, and keeps a mark and CRs. With max 4,
// "abcd\n" comes as "abc" and then "d\n". With max 1 there is room for the terminator only, so the
// result is an empty text and nothing is read.
char16_t* CStdioFileEx::ReadString(char16_t* buffer, unsigned max) {
    if (max == 0)
        return nullptr;
    unsigned n = 0;
    while (n + 1 < max) {
        const std::string_view bytes = Peek(2);
        if (bytes.size() < 2)
            break;
        const char16_t unit = UnitAt(bytes, 0);
        pos_ += 2;
        buffer[n++] = unit;
        if (unit == u'\n')
            break;
    }
    if (n == 0 && max > 1)
        return nullptr;
    buffer[n] = 0;
    return buffer;
}

void CStdioFileEx::WriteBytes(std::string_view bytes) {
    if (bytes.empty())
        return;
    buffered_ = 0;
    size_t done = 0;
    const int e = sys::currentFileIo().pwrite(fd_, bytes.data(), bytes.size(), pos_, done);
    // Moved before the error is thrown, so the position also counts the bytes of a write that
    // failed partway.
    pos_ += static_cast<int64_t>(done);
    if (e)
        Fail(e, sys::FileOp::Write);
}

void CStdioFileEx::WriteString(std::u16string_view text) {
    RequireOpen(sys::FileOp::Write);
    std::string bytes;
    // The position decides, not the file's length: writing again after SeekToBegin puts the mark
    // over the old one. "A" in UTF-16 at offset 0 becomes FF FE 41 00 and leaves pos_ at 4.
    if (writeBom_ && pos_ == 0) {
        if (unicode_)
            bytes = kUtf16Mark;
        else if (codePage_ == kUtf8CodePage)
            bytes = kUtf8Mark;
    }
    if (unicode_) {
        bytes.reserve(bytes.size() + 2 * text.size());
        for (const char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    } else {
        bytes += WideToCodePage(text, codePage_, replacement_);
    }
    WriteBytes(bytes);
}

int64_t CStdioFileEx::Seek(int64_t offset, SeekPosition from) {
    RequireOpen(sys::FileOp::Seek);
    // Lets ReadString skip the mark again after a return to offset 0.
    atStart_ = true;
    const int64_t base = from == begin ? 0 : from == current ? pos_ : GetLength();
    // The sum is tested before it is formed, as signed overflow is undefined. In a file of 10
    // bytes, -4 from the end gives 6 and -11 is refused; a position past the end is allowed.
    if ((offset > 0 && base > std::numeric_limits<int64_t>::max() - offset) || base + offset < 0)
        Fail(EINVAL, sys::FileOp::Seek);
    return pos_ = base + offset;
}

int64_t CStdioFileEx::GetPosition() const {
    RequireOpen(sys::FileOp::Seek);
    return pos_;
}

int64_t CStdioFileEx::GetLength() const {
    RequireOpen(sys::FileOp::Other);
    int64_t length = 0;
    if (const int e = sys::currentFileIo().size(fd_, length))
        Fail(e, sys::FileOp::Other);
    return length;
}

void CStdioFileEx::SetLength(int64_t length) {
    // Seek goes first because it rejects a closed file and a negative length before anything is
    // cut.
    Seek(length, begin);
    buffered_ = 0;
    if (const int e = sys::currentFileIo().truncate(fd_, length))
        Fail(e, sys::FileOp::Truncate);
}

void CStdioFileEx::Close() {
    if (fd_ < 0)
        return;
    const int e = sys::currentFileIo().close(fd_);
    // Cleared before a possible throw, so the destructor does not close the descriptor again.
    fd_ = -1;
    buffered_ = 0;
    if (e)
        Fail(e, sys::FileOp::Close);
}

int64_t CStdioFileEx::GetCharCount() const {
    if (fd_ < 0)
        return 0;
    const int64_t length = GetLength();
    if (!unicode_)
        return length;
    // 12 bytes give (12 - 2) / 2 = 5 units. The check keeps an empty file from counting as -1.
    return length < 2 ? 0 : (length - 2) / 2;
}

bool CStdioFileEx::IsFileUnicode(std::u16string_view path) {
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (sys::openForAccess(io, sys::toUtf8(MPath(path).Text()), sys::Access::Read, false, false, fd) != 0)
        return false;
    char head[2] = {};
    size_t done = 0;
    const int e = io.pread(fd, head, sizeof head, 0, done);
    // Closed before the result is judged, so the descriptor is released after a failed read too.
    io.close(fd);
    return e == 0 && done == 2 && std::string_view(head, 2) == kUtf16Mark;
}

int CStdioFileEx::GetUserAnsiCodePage() { return 1250; }

}  // namespace MLib
