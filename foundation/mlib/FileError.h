#pragma once
// File errors: a cause code (0..17) and the path of the file.
//
// FileError stands in for the framework's file exception (positioning the
// prefix or header, setting the length, closing, creating folders, renaming);
// MFileException, the record file's own, derives from it. Both report with
// the Serbian cause texts.
#include <exception>
#include <string>

namespace MLib {

enum FileCause : int {
    kNone = 0,
    kGeneric = 1,
    kFileNotFound = 2,
    kBadPath = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFile = 6,
    kRemoveCurrentDir = 7,
    kDirectoryFull = 8,
    kBadSeek = 9,
    kHardIO = 10,
    kSharingViolation = 11,
    kLockViolation = 12,
    kDiskFull = 13,
    kEndOfFile = 14,
    kRecordSizeMismatch = 15,
    kReadRecordBelowOne = 16,
    kWriteRecordBelowOne = 17,
};

// The text of a cause; causes outside 0..17 get the text of 1.
const char16_t* FileCauseText(int cause);

class FileError : public std::exception {
public:
    static constexpr unsigned kHelpBase = 0xF1A0;

    FileError(int cause, std::u16string path);

    int Cause() const { return cause_; }
    const std::u16string& Path() const { return path_; }
    unsigned HelpContext() const { return kHelpBase + static_cast<unsigned>(cause_); }

    // "Greška:\nFajl: <path>\n<text>"
    std::u16string ErrorMessage() const;
    // The message copied into buffer (size units with the terminator, cut to
    // fit); helpContext, when given, receives HelpContext(). Always true.
    bool GetErrorMessage(char16_t* buffer, int size, unsigned* helpContext = nullptr) const;
    // The standard error report (sys::reportError) of ErrorMessage().
    void ReportError() const;

    const char* what() const noexcept override { return what_.c_str(); }

private:
    int cause_;
    std::u16string path_;
    std::string what_;
};

}  // namespace MLib
