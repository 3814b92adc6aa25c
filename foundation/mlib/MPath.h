#pragma once
// A path text with its separator. '/' is the separator unless another is
// given; every text taken in has the other separator ('\\' for '/') turned
// into it, so paths stored by Windows programs read the same.
#include <string>
#include <string_view>

namespace MLib {

class MPath {
public:
    static constexpr char16_t kSeparator = u'/';

    MPath() = default;
    explicit MPath(char16_t separator) : sep_(separator) {}
    MPath(std::u16string_view text, char16_t separator = kSeparator);
    MPath(const std::u16string& text, char16_t separator = kSeparator)
        : MPath(std::u16string_view(text), separator) {}
    MPath(const char16_t* text, char16_t separator = kSeparator)
        : MPath(std::u16string_view(text ? text : u""), separator) {}
    MPath& operator=(std::u16string_view text);
    MPath& operator=(const std::u16string& text) { return *this = std::u16string_view(text); }
    MPath& operator=(const char16_t* text) { return *this = std::u16string_view(text ? text : u""); }

    const std::u16string& Text() const { return text_; }
    operator const std::u16string&() const { return text_; }
    char16_t Separator() const { return sep_; }
    bool IsEmpty() const { return text_.empty(); }

    // Trailing blanks are trimmed first; an empty path throws
    // std::invalid_argument.
    MPath& AddTrailingSeparator();
    MPath& RemoveTrailingSeparator();
    // A name beginning with a separator replaces the path's trailing one,
    // any other name gets one; null appends nothing but normalises.
    MPath& Append(std::u16string_view name);
    MPath& Append(const char16_t* name);
    MPath& AppendNumbered(std::u16string_view tmpl, int number);

    // The last name goes to out, the path keeps what stands before it. The
    // root keeps its separator ("/Baza" -> "/" and "Baza"); a path without
    // a separator goes whole to out and becomes empty.
    MPath& SplitLast(std::u16string& out);
    MPath& RemoveLast();
    void GetFileName(std::u16string& out) const;
    // From the last '.' of the last name, the dot included; empty when none.
    void GetExtension(std::u16string& out) const;

    // Renames the file to newName in its folder, never over an existing
    // file; throws FileError. The path then names the new file.
    void Rename(std::u16string_view newName);
    // Creates the missing levels top down; a level that cannot be made
    // throws FileError with cause 3, levels made before it stay. A path no
    // leading part of which exists throws std::invalid_argument.
    void CreateFolders() const;

    static bool Exists(std::u16string_view path);

    void Normalize() { NormalizeText(text_); }
    int NormalizeText(std::u16string& text) const;
    static char16_t OtherSeparator(char16_t separator) { return separator == u'\\' ? u'/' : u'\\'; }

private:
    std::u16string text_;
    char16_t sep_ = kSeparator;
};

}  // namespace MLib
