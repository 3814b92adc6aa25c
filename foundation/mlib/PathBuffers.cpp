/*
 * Lets callers with fixed char16_t buffers use the path edits written for strings. Load copies the
 * text into a std::u16string, the edit works on that copy, and Store writes back only a result
 * that fits with its terminator, so a refused edit leaves the buffer alone. EditBuffer joins these
 * steps and turns std::invalid_argument into false; other exceptions reach the caller.
 */
#include "foundation/mlib/PathBuffers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "foundation/mlib/PathText.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

bool Load(const char16_t* buffer, size_t size, std::u16string& text) {
    if (!buffer || size == 0)
        return false;
    // The search is bounded by size, so a buffer without a terminator is refused instead of being
    // read past its end.
    const char16_t* end = std::find(buffer, buffer + size, u'\0');
    if (end == buffer + size)
        return false;
    text.assign(buffer, end);
    return true;
}

bool Store(char16_t* buffer, size_t size, const std::u16string& text) {
    // The >= keeps one unit for the terminator: a size of 260 takes at most 259 units of text.
    if (text.size() >= size)
        return false;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return true;
}

// Runs the string form on a copy and stores the result only when it fits.
template <class Edit>
bool EditBuffer(char16_t* buffer, size_t size, Edit edit) {
    std::u16string text;
    if (!Load(buffer, size, text))
        return false;
    try {
        edit(text);
    } catch (const std::invalid_argument&) {
        return false;
    }
    return Store(buffer, size, text);
}

}  // namespace

bool AddBackslash(char16_t* buffer, size_t size) {
    return EditBuffer(buffer, size, [](std::u16string& t) { AddBackslashStr(t); });
}

bool RemoveBackslash(char16_t* buffer, size_t size) {
    return EditBuffer(buffer, size, [](std::u16string& t) { RemoveBackslashStr(t); });
}

bool AppendToPathBuf(char16_t* buffer, size_t size, const char16_t* name) {
    return EditBuffer(buffer, size, [name](std::u16string& t) { AppendToPath(t, name); });
}

// Two results come out of one edit, so EditBuffer cannot serve here; nothing is written until the
// split has succeeded.
bool SplitLastBuf(char16_t* buffer, char16_t* out, size_t size) {
    std::u16string last;
    std::u16string text;
    if (!Load(buffer, size, text))
        return false;
    try {
        SplitLastStr(text, last);
    } catch (const std::invalid_argument&) {
        return false;
    }
    // Both parts come from the buffer, so both fit.
    return Store(out, size, last) && Store(buffer, size, text);
}

bool RemoveLastBuf(char16_t* buffer, size_t size) {
    return EditBuffer(buffer, size, [](std::u16string& t) { RemoveLastStr(t); });
}

bool AppendAndCreateFolderBuf(char16_t* buffer, size_t size, const char16_t* name) {
    if (!AppendToPathBuf(buffer, size, name))
        return false;
    // Runs outside any try block: if it throws, the buffer already holds the joined path.
    CreateFolderTree(buffer);
    return true;
}

bool MakeDoubleNulBuf(char16_t* buffer, size_t size) {
    std::u16string text;
    // Both zeros must lie inside the buffer: with size 260, 258 units pass (zeros at 258 and 259)
    // and 259 units fail.
    if (!Load(buffer, size, text) || text.size() + 2 > size)
        return false;
    buffer[text.size() + 1] = u'\0';
    return true;
}

int FormatBuf256(char16_t* buffer, const char16_t* format, ...) {
    constexpr size_t kSize = 256;
    if (!buffer || !format)
        return -1;
    const std::string narrow = sys::toUtf8(format);
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the writing pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, narrow.c_str(), args);
    va_end(args);
    std::string out(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n >= 0)
        std::vsnprintf(out.data(), out.size() + 1, narrow.c_str(), again);
    va_end(again);
    if (n < 0)
        return -1;
    const std::u16string text = sys::fromUtf8(out);
    // The limit applies to UTF-16 units after conversion, at most 255; a longer result is refused,
    // not cut.
    if (!Store(buffer, kSize, text))
        return -1;
    return static_cast<int>(text.size());
}

}  // namespace MLib
