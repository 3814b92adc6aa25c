#pragma once
// UTF-16 <-> 8-bit text in a Windows code page, for text files written or
// read by other programs. -1 (the user's ANSI code page) and 1250 use the
// project's own table, 65001 is UTF-8; any other code page goes through
// glibc's iconv, and one it does not know converts nothing.
//
// Towards a code page a letter followed by a combining mark becomes the
// precomposed letter when the code page holds it ("c" + U+030C -> "č");
// otherwise the two are converted apart. A character the code page lacks
// becomes the replacement character. UTF-8 takes neither step.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace MLib {

inline constexpr int kAnsiCodePage = -1;
inline constexpr int kUtf8CodePage = 65001;

// A conversion buffer: the caller's fixed buffer until a text needs more
// room, then an owned one from the heap.
template <class T>
class CTemplateSmartPtrArray {
public:
    explicit CTemplateSmartPtrArray(T* fixed = nullptr) : ptr_(fixed) {}
    virtual ~CTemplateSmartPtrArray() = default;
    CTemplateSmartPtrArray(const CTemplateSmartPtrArray&) = delete;
    CTemplateSmartPtrArray& operator=(const CTemplateSmartPtrArray&) = delete;

    T* Get() const { return ptr_; }
    operator T*() const { return ptr_; }
    bool IsOwned() const { return owned_ != nullptr; }
    // An owned, zeroed buffer of n elements takes the place of the current one.
    T* Replace(size_t n) {
        owned_ = std::make_unique<T[]>(n);
        return ptr_ = owned_.get();
    }

private:
    T* ptr_;
    std::unique_ptr<T[]> owned_;
};

std::string WideToCodePage(std::u16string_view text, int codePage, char replacement = '#');
std::u16string CodePageToWide(std::string_view text, int codePage);

// The buffer forms: the buffer (size elements) is zeroed, then gets the text
// and a terminating zero; the result is the count written without the zero,
// 0 when text and zero do not fit. The growing forms first swap in an owned
// buffer of the size needed when the given one is smaller, and update size.
int WideToCodePage(std::u16string_view text, char* buffer, int size, int codePage, char replacement);
int WideToCodePage(std::u16string_view text, CTemplateSmartPtrArray<char>& buffer, int& size, int codePage,
                   char replacement);
int CodePageToWide(std::string_view text, char16_t* buffer, int size, int codePage);
int CodePageToWide(std::string_view text, CTemplateSmartPtrArray<char16_t>& buffer, int& size, int codePage);

}  // namespace MLib
