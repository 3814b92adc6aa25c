/*
 * Converts between UTF-16 and 8-bit text by one of three routes: the sys functions for UTF-8, the
 * project's table for 1250 and -1, and iconv for the rest. Towards a code page, the text is walked
 * character by character: Compose may join a letter and its mark, and Encoder hides whether table
 * or iconv does the work. The other direction hands over the whole text at once. The buffer forms
 * run the string forms and copy the result out through CopyOut, the growing ones after enlarging
 * the buffer if needed.
 */
#include "foundation/mlib/CodePage.h"

#include <errno.h>
#include <iconv.h>

#include <climits>
#include <cstring>

#include "foundation/mlib/Cp1250.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

struct Composite {
    char16_t base, mark, letter;
};

// Code page 1250's letters that are a Latin letter and one combining mark.
constexpr Composite kComposites[] = {
    {u'A', 0x0301, 0x00C1}, {u'A', 0x0302, 0x00C2}, {u'A', 0x0306, 0x0102}, {u'A', 0x0308, 0x00C4},
    {u'A', 0x0328, 0x0104}, {u'C', 0x0301, 0x0106}, {u'C', 0x030C, 0x010C}, {u'C', 0x0327, 0x00C7},
    {u'D', 0x030C, 0x010E}, {u'E', 0x0301, 0x00C9}, {u'E', 0x0308, 0x00CB}, {u'E', 0x030C, 0x011A},
    {u'E', 0x0328, 0x0118}, {u'I', 0x0301, 0x00CD}, {u'I', 0x0302, 0x00CE}, {u'L', 0x0301, 0x0139},
    {u'L', 0x030C, 0x013D}, {u'N', 0x0301, 0x0143}, {u'N', 0x030C, 0x0147}, {u'O', 0x0301, 0x00D3},
    {u'O', 0x0302, 0x00D4}, {u'O', 0x0308, 0x00D6}, {u'O', 0x030B, 0x0150}, {u'R', 0x0301, 0x0154},
    {u'R', 0x030C, 0x0158}, {u'S', 0x0301, 0x015A}, {u'S', 0x030C, 0x0160}, {u'S', 0x0327, 0x015E},
    {u'T', 0x030C, 0x0164}, {u'T', 0x0327, 0x0162}, {u'U', 0x0301, 0x00DA}, {u'U', 0x0308, 0x00DC},
    {u'U', 0x030A, 0x016E}, {u'U', 0x030B, 0x0170}, {u'Y', 0x0301, 0x00DD}, {u'Z', 0x0301, 0x0179},
    {u'Z', 0x0307, 0x017B}, {u'Z', 0x030C, 0x017D}, {u'a', 0x0301, 0x00E1}, {u'a', 0x0302, 0x00E2},
    {u'a', 0x0306, 0x0103}, {u'a', 0x0308, 0x00E4}, {u'a', 0x0328, 0x0105}, {u'c', 0x0301, 0x0107},
    {u'c', 0x030C, 0x010D}, {u'c', 0x0327, 0x00E7}, {u'd', 0x030C, 0x010F}, {u'e', 0x0301, 0x00E9},
    {u'e', 0x0308, 0x00EB}, {u'e', 0x030C, 0x011B}, {u'e', 0x0328, 0x0119}, {u'i', 0x0301, 0x00ED},
    {u'i', 0x0302, 0x00EE}, {u'l', 0x0301, 0x013A}, {u'l', 0x030C, 0x013E}, {u'n', 0x0301, 0x0144},
    {u'n', 0x030C, 0x0148}, {u'o', 0x0301, 0x00F3}, {u'o', 0x0302, 0x00F4}, {u'o', 0x0308, 0x00F6},
    {u'o', 0x030B, 0x0151}, {u'r', 0x0301, 0x0155}, {u'r', 0x030C, 0x0159}, {u's', 0x0301, 0x015B},
    {u's', 0x030C, 0x0161}, {u's', 0x0327, 0x015F}, {u't', 0x030C, 0x0165}, {u't', 0x0327, 0x0163},
    {u'u', 0x0301, 0x00FA}, {u'u', 0x0308, 0x00FC}, {u'u', 0x030A, 0x016F}, {u'u', 0x030B, 0x0171},
    {u'y', 0x0301, 0x00FD}, {u'z', 0x0301, 0x017A}, {u'z', 0x0307, 0x017C}, {u'z', 0x030C, 0x017E},
};

// Linear search of the table; 0 means the pair has no row. No row holds 0 as its letter, so the
// caller can test the result as a flag.
char16_t Compose(char32_t base, char16_t mark) {
    for (const Composite& c : kComposites)
        if (c.base == base && c.mark == mark)
            return c.letter;
    return 0;
}

bool IsOwnTable(int codePage) { return codePage == kAnsiCodePage || codePage == 1250; }

// glibc's name of a Windows code page.
std::string IconvName(int codePage) {
    if (codePage == 20127)
        return "ASCII";
    if (codePage == 20866)
        return "KOI8-R";
    if (codePage == 21866)
        return "KOI8-U";
    // The offset gives the part number of the standard: 28592 becomes ISO-8859-2.
    if (codePage >= 28591 && codePage <= 28606)
        return "ISO-8859-" + std::to_string(codePage - 28590);
    // The number is not checked here; for a name iconv does not know, iconv_open fails and
    // Iconv::ok() is false.
    return "CP" + std::to_string(codePage);
}

// Owns one iconv descriptor, closed in the destructor if it was opened. Copying is off because two
// owners would close it twice. Callers check ok() before they convert.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; false (output untouched) when it cannot.
    bool convertAll(const char* in, size_t n, std::string& out) {
        // Returns the descriptor to its initial state, so that an earlier failed character leaves
        // nothing behind for this one.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[16];
        char* src = const_cast<char*>(in);
        char* dst = buffer;
        size_t left = n, room = sizeof buffer;
        // The bytes go to the local buffer first because iconv may have written some of them
        // before it fails; out grows only after a full success.
        if (iconv(cd_, &src, &left, &dst, &room) == static_cast<size_t>(-1) || left != 0)
            return false;
        out.append(buffer, static_cast<size_t>(dst - buffer));
        return true;
    }

    // Converts what it can; a byte it cannot is one U+FFFD.
    std::u16string decode(std::string_view text) {
        std::u16string out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(text.data());
        size_t left = text.size();
        char16_t buffer[256];
        // Each pass yields at most 256 units. E2BIG only means that the buffer is full, so the
        // loop carries on with the input that is left.
        while (left > 0) {
            char* dst = reinterpret_cast<char*>(buffer);
            size_t room = sizeof buffer;
            const size_t r = iconv(cd_, &src, &left, &dst, &room);
            // Units made before an error are kept, so they are appended before r is looked at. dst
            // moves in bytes, hence the division by two.
            out.append(buffer, static_cast<size_t>(dst - reinterpret_cast<char*>(buffer)) / 2);
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                out += u'\uFFFD';
                // The single U+FFFD just added stands for the whole unfinished sequence, and no
                // input follows it.
                if (errno == EINVAL)
                    break;  // cut short at the end
                // iconv leaves src at the start of the bad sequence. Dropping one byte guarantees
                // progress and lets decoding resume at the next byte; without it the same error
                // would repeat forever.
                ++src;
                --left;
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

private:
    iconv_t cd_;
};

// One character (a unit, or a surrogate pair) into the code page.
class Encoder {
public:
    // For the project's own table no Iconv is made; ok() and put() take the empty pointer as the
    // sign for the table.
    explicit Encoder(int codePage) {
        if (!IsOwnTable(codePage))
            iconv_ = std::make_unique<Iconv>(IconvName(codePage), "UTF-16LE");
    }
    bool ok() const { return !iconv_ || iconv_->ok(); }

    // Appends one character's bytes, or returns false with out unchanged, so that the caller can
    // still try another form or write the replacement.
    bool put(std::u16string_view character, std::string& out) {
        if (!iconv_) {
            if (character.size() != 1)
                return false;
            const char byte = UnitToCp1250(character[0]);
            // UnitToCp1250 answers '?' for a unit without a byte, so '?' is a failure unless the
            // input is itself a question mark.
            if (byte == '?' && character[0] != u'?')
                return false;
            out += byte;
            return true;
        }
        // Room for a surrogate pair. The low byte goes first to match the UTF-16LE named in the
        // constructor, whatever the machine's byte order: U+010D becomes 0x0D, 0x01.
        char bytes[4];
        for (size_t i = 0; i < character.size(); ++i) {
            bytes[2 * i] = static_cast<char>(character[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<char>(character[i] >> 8);
        }
        return iconv_->convertAll(bytes, 2 * character.size(), out);
    }

private:
    std::unique_ptr<Iconv> iconv_;
};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

template <class C, class S>
int CopyOut(const S& text, C* buffer, int size) {
    if (size > 0)
        std::memset(buffer, 0, sizeof(C) * static_cast<size_t>(size));
    // Equality is refused too, because the terminating zero needs a place: size 4 takes three
    // characters. A negative size counts as 0, which refuses even an empty text before the buffer
    // is touched.
    if (text.size() >= static_cast<size_t>(size > 0 ? size : 0))
        return 0;
    std::memcpy(buffer, text.data(), sizeof(C) * text.size());
    return static_cast<int>(text.size());
}

template <class C, class S>
int GrowAndCopyOut(const S& text, CTemplateSmartPtrArray<C>& buffer, int& size) {
    // The length plus its zero would overflow an int, so size 0 is passed to make CopyOut write
    // nothing and return 0.
    if (text.size() >= static_cast<size_t>(INT_MAX))
        return CopyOut(text, buffer.Get(), 0);
    const int needed = static_cast<int>(text.size()) + 1;
    if (needed > size) {
        // Replace does not carry the old content over, which is fine as CopyOut rewrites the
        // buffer. size must change with it, since CopyOut clears that many elements.
        buffer.Replace(static_cast<size_t>(needed));
        size = needed;
    }
    return CopyOut(text, buffer.Get(), size);
}

}  // namespace

std::string WideToCodePage(std::u16string_view text, int codePage, char replacement) {
    if (codePage == kUtf8CodePage)
        return sys::toUtf8(text);
    Encoder encoder(codePage);
    std::string out;
    if (!encoder.ok())
        return out;
    for (size_t i = 0; i < text.size();) {
        // An unpaired surrogate stays a character of its own; neither table nor iconv can encode
        // it, so it ends as the replacement.
        size_t len = 1;
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
            len = 2;
        const std::u16string_view character = text.substr(i, len);
        if (len == 1 && i + 1 < text.size()) {
            const char16_t letter = Compose(text[i], text[i + 1]);
            // Both units are consumed only if the code page took the composed letter: in 1250, "c"
            // and U+030C give the one byte 0xE8. Otherwise the letter is encoded alone below and
            // the mark gets its own turn in the next round.
            if (letter && encoder.put(std::u16string_view(&letter, 1), out)) {
                i += 2;
                continue;
            }
        }
        if (!encoder.put(character, out))
            out += replacement;
        i += len;
    }
    return out;
}

std::u16string CodePageToWide(std::string_view text, int codePage) {
    if (IsOwnTable(codePage))
        return Cp1250ToUtf16(text);
    if (codePage == kUtf8CodePage)
        return sys::fromUtf8(text);
    Iconv decoder("UTF-16LE", IconvName(codePage));
    return decoder.ok() ? decoder.decode(text) : std::u16string();
}

int WideToCodePage(std::u16string_view text, char* buffer, int size, int codePage, char replacement) {
    return CopyOut(WideToCodePage(text, codePage, replacement), buffer, size);
}

int WideToCodePage(std::u16string_view text, CTemplateSmartPtrArray<char>& buffer, int& size, int codePage,
                   char replacement) {
    return GrowAndCopyOut(WideToCodePage(text, codePage, replacement), buffer, size);
}

int CodePageToWide(std::string_view text, char16_t* buffer, int size, int codePage) {
    return CopyOut(CodePageToWide(text, codePage), buffer, size);
}

int CodePageToWide(std::string_view text, CTemplateSmartPtrArray<char16_t>& buffer, int& size, int codePage) {
    return GrowAndCopyOut(CodePageToWide(text, codePage), buffer, size);
}

}  // namespace MLib
