#pragma once
// Code page 1250 (Central European Latin) <-> UTF-16: the narrow text of every
// record, index key and side file. Our own table, never the process locale.
// The five bytes without a character (0x81 0x83 0x88 0x90 0x98) map to the C1
// controls of the same number and back, so every byte survives a round trip;
// a UTF-16 unit with no byte becomes '?'.
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace MLib {

char16_t Cp1250ToUnit(unsigned char byte);
char UnitToCp1250(char16_t unit);

// Unit for unit: a surrogate pair becomes "??".
std::u16string Cp1250ToUtf16(std::string_view text);
std::string Utf16ToCp1250(std::u16string_view text);
// The same, or nothing when a unit has no byte: a '?' in its place would
// make it another text.
std::optional<std::string> Utf16ToCp1250Exact(std::u16string_view text);

// Room for a converted text: 128 bytes on the stack, the heap only for longer
// texts. Conversions for a comparison or search run once per call.
template <class C>
class ScratchText {
public:
    ScratchText() = default;
    ScratchText(const ScratchText&) = delete;
    ScratchText& operator=(const ScratchText&) = delete;
    std::basic_string_view<C> view() const { return {data_, size_}; }

protected:
    C* Reserve(size_t n) {
        size_ = n;
        if (n > std::size(local_)) {
            heap_.resize(n);
            return data_ = heap_.data();
        }
        return data_ = local_;
    }

private:
    C local_[128 / sizeof(C)];
    std::basic_string<C> heap_;
    C* data_ = local_;
    size_t size_ = 0;
};

class Cp1250Text : public ScratchText<char> {
public:
    explicit Cp1250Text(std::u16string_view text);
};

class Utf16Text : public ScratchText<char16_t> {
public:
    explicit Utf16Text(std::string_view text);
};

}  // namespace MLib
