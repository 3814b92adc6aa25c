#pragma once
// A text file of lines, either UTF-16LE with a byte-order mark (FF FE) or
// 8-bit text in a code page (UTF-8 with EF BB BF). The file is always handled
// as bytes: a line ends at LF, one CR before it is dropped on reading, and
// writing adds no line ends of its own.
//
// A descriptor through the file-I/O seam with our own read buffer; reads and
// writes go to the file's position, which this object keeps. Errors throw
// FileError with the cause and the path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mlib/FileError.h"
#include "platform/sys/file_cause.h"

namespace MLib {

class CStdioFileEx {
public:
    // Open flags, the framework's values.
    static constexpr unsigned modeRead = 0x0000;
    static constexpr unsigned modeWrite = 0x0001;
    static constexpr unsigned modeReadWrite = 0x0002;
    static constexpr unsigned modeCreate = 0x1000;
    static constexpr unsigned modeNoTruncate = 0x2000;
    static constexpr unsigned typeText = 0x4000;
    static constexpr unsigned typeBinary = 0x8000;
    static constexpr unsigned modeUnicode = 0x200000;  // UTF-16 text

    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CStdioFileEx() = default;
    // Opens with the flags as given: no mark detection, not in UTF-16 mode.
    // Throws FileError when the file cannot be opened.
    CStdioFileEx(std::u16string_view path, unsigned flags);
    virtual ~CStdioFileEx();
    CStdioFileEx(const CStdioFileEx&) = delete;
    CStdioFileEx& operator=(const CStdioFileEx&) = delete;

    // UTF-16 mode when the flags hold modeUnicode. A file opened only for
    // reading (neither modeWrite nor modeCreate) is in UTF-16 mode when it
    // begins with FF FE, whatever the flags said. False on failure, with the
    // cause in *error when given.
    virtual bool Open(std::u16string_view path, unsigned flags, FileError* error = nullptr);
    // Sets the UTF-16 flag from the flags and returns them in binary mode.
    unsigned PrepareOpenFlags(unsigned flags);

    // The next line without LF, one CR before it, and anything from a NUL on.
    // At the start of the file a byte-order mark is skipped when it is there.
    // False, with line empty, only at the end of the file.
    virtual bool ReadString(std::u16string& line);
    // Up to max - 1 UTF-16 units, through the LF (kept), zero-terminated;
    // null at the end of the file.
    virtual char16_t* ReadString(char16_t* buffer, unsigned max);
    // At offset 0 (with the mark switched on) the byte-order mark goes first.
    virtual void WriteString(std::u16string_view text);
    virtual int64_t Seek(int64_t offset, SeekPosition from);

    void SeekToBegin() { Seek(0, begin); }
    int64_t SeekToEnd() { return Seek(0, end); }
    int64_t GetPosition() const;
    int64_t GetLength() const;
    // The position moves to the new length, as the framework's does.
    void SetLength(int64_t length);
    // Writes go straight to the descriptor: nothing is held back.
    void Flush() {}
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    const std::u16string& GetFilePath() const { return path_; }

    void SetCodePage(int codePage) { codePage_ = codePage; }
    void SetReplacementChar(char c) { replacement_ = c; }
    void SetWriteBom(bool write) { writeBom_ = write; }
    bool IsUnicode() const { return unicode_; }
    unsigned GetOpenFlags() const { return flags_; }

    // Characters in the file: UTF-16 units after the mark, else bytes; 0
    // when nothing is open.
    int64_t GetCharCount() const;

    // True when the file begins with FF FE.
    static bool IsFileUnicode(std::u16string_view path);
    // The code page of 8-bit text when none is set: 1250.
    static int GetUserAnsiCodePage();

private:
    void RequireOpen(sys::FileOp op) const;
    [[noreturn]] void Fail(int error, sys::FileOp op) const;
    // Makes at least min bytes at the position available when the file has
    // them; returns the bytes there.
    std::string_view Peek(size_t min);
    void SkipMark(std::string_view mark);
    void WriteBytes(std::string_view bytes);
    int OpenFd(std::u16string_view path, unsigned flags);

    bool unicode_ = false;
    unsigned flags_ = 0;
    int codePage_ = -1;
    char replacement_ = '#';
    bool writeBom_ = true;
    bool atStart_ = true;

    int fd_ = -1;
    std::u16string path_;
    int64_t pos_ = 0;
    std::vector<char> buffer_;
    int64_t bufferAt_ = 0;  // file offset of buffer_[0]
    size_t buffered_ = 0;
};

}  // namespace MLib
