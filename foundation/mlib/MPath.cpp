/*
 * Holds a path as one UTF-16 text with a single kind of separator and turns it into UTF-8 just for
 * the system calls. Constructors from text, assignment and Append pass the text through Normalize,
 * so the splitting code needs to look for sep_ alone. SplitLast is the base of the dismantling:
 * RemoveLast, GetFileName, Rename and CreateFolders all go through it, the last three on a copy so
 * that the path itself stays as it was.
 */
#include "foundation/mlib/MPath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <vector>

#include "foundation/mlib/FileError.h"
#include "foundation/mlib/NumberedName.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/fs.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

bool IsBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

void TrimTrailingBlanks(std::u16string& text) {
    size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    text.resize(n);
}

void ThrowIfEmpty(const std::u16string& text) {
    if (text.empty())
        throw std::invalid_argument("empty path");
}

}  // namespace

MPath::MPath(std::u16string_view text, char16_t separator) : text_(text), sep_(separator) {
    Normalize();
}

MPath& MPath::operator=(std::u16string_view text) {
    text_.assign(text);
    Normalize();
    return *this;
}

int MPath::NormalizeText(std::u16string& text) const {
    const char16_t other = OtherSeparator(sep_);
    int count = 0;
    for (char16_t& c : text) {
        if (c == other) {
            c = sep_;
            ++count;
        }
    }
    return count;
}

MPath& MPath::AddTrailingSeparator() {
    TrimTrailingBlanks(text_);
    ThrowIfEmpty(text_);
    if (text_.back() != sep_)
        text_ += sep_;
    return *this;
}

MPath& MPath::RemoveTrailingSeparator() {
    TrimTrailingBlanks(text_);
    ThrowIfEmpty(text_);
    // One separator goes per call, so "a//" becomes "a/", and the root "/" becomes empty.
    if (text_.back() == sep_)
        text_.pop_back();
    return *this;
}

MPath& MPath::Append(const char16_t* name) {
    if (!name) {
        Normalize();
        return *this;
    }
    return Append(std::u16string_view(name));
}

MPath& MPath::Append(std::u16string_view name) {
    // A name that brings its own separator must not double it: "/a/" with "/b" and "/a" with "b"
    // both give "/a/b". Either branch throws on an empty path, so a first name has to be assigned
    // rather than appended.
    const bool leading = !name.empty() && (name.front() == sep_ || name.front() == OtherSeparator(sep_));
    if (leading)
        RemoveTrailingSeparator();
    else
        AddTrailingSeparator();
    text_.append(name);
    Normalize();
    return *this;
}

MPath& MPath::AppendNumbered(std::u16string_view tmpl, int number) {
    return Append(MakeNumberedName(tmpl, number));
}

MPath& MPath::SplitLast(std::u16string& out) {
    // Without this "/a/b/" would split off an empty name instead of "b".
    RemoveTrailingSeparator();
    const size_t last = text_.rfind(sep_);
    if (last == std::u16string::npos) {
        out = std::move(text_);
        text_.clear();
    } else {
        out = text_.substr(last + 1);
        text_.resize(last == 0 ? 1 : last);
    }
    return *this;
}

MPath& MPath::RemoveLast() {
    std::u16string last;
    return SplitLast(last);
}

void MPath::GetFileName(std::u16string& out) const {
    MPath copy(*this);
    copy.SplitLast(out);
}

void MPath::GetExtension(std::u16string& out) const {
    std::u16string name;
    GetFileName(name);
    // Searching the last name alone keeps a dot in a folder name out: "/v1.2/data" has no
    // extension.
    const size_t dot = name.rfind(u'.');
    out = dot == std::u16string::npos ? std::u16string() : name.substr(dot);
}

void MPath::Rename(std::u16string_view newName) {
    MPath target(*this);
    target.RemoveLast();
    // A bare file name leaves no folder, and Append would throw on the empty path.
    if (target.IsEmpty())
        target = newName;
    else
        target.Append(newName);
    if (const int err = sys::renameNoReplace(sys::toUtf8(text_), sys::toUtf8(target.text_)))
        throw FileError(sys::fileCauseOf(err, sys::FileOp::Rename), text_);
    // Reached after a successful rename only, so on a throw the path still names the old file.
    text_ = std::move(target.text_);
}

void MPath::CreateFolders() const {
    if (Exists(text_))
        return;
    MPath base(*this);
    std::vector<std::u16string> missing;
    // Walks up to the first level that exists. For "/a/b/c" with only "/a" present, missing
    // becomes "c", "b" and base "/a"; the loop below then makes "/a/b" and "/a/b/c".
    while (!base.IsEmpty() && !Exists(base.text_)) {
        missing.emplace_back();
        base.SplitLast(missing.back());
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        base.Append(*it);
        const std::string level = sys::toUtf8(base.text_);
        struct stat st;
        // Another process may make the level between the check and mkdir; that is accepted if a
        // folder stands there, but not a plain file.
        if (mkdir(level.c_str(), 0777) != 0 && !(errno == EEXIST && stat(level.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            throw FileError(kBadPath, base.text_);
    }
}

bool MPath::Exists(std::u16string_view path) {
    return !path.empty() && access(sys::toUtf8(path).c_str(), F_OK) == 0;
}

}  // namespace MLib
