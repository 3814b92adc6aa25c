/*
 * Turns stored text keys, narrow or UTF-16, into quoted UTF-8, ending at the first NUL or at full
 * key width.
 */
#include "accounting_db/IndexKeys.h"

#include "platform/sys/utf.h"

template <size_t N>
std::string TextFormatBase<N>::Describe(const unsigned char* k) {
    const std::string_view field(reinterpret_cast<const char*>(k), N);
    return '"' + sys::toUtf8(MLib::Cp1250ToUtf16(MLib::UpToNul(field))) + '"';
}

// Describe's body is visible only here, so a new TextFormat width needs its own instantiation or
// its callers fail to link.
template struct TextFormatBase<8>;
template struct TextFormatBase<15>;
template struct TextFormatBase<38>;

std::string WideTextFormat::Describe(const unsigned char* k) {
    std::u16string text;
    for (size_t i = 0; i < kUnits; ++i) {
        const auto unit = index_detail::LoadLE<uint16_t>(k + 2 * i);
        if (unit == 0)
            break;
        text += static_cast<char16_t>(unit);
    }
    return '"' + sys::toUtf8(text) + '"';
}
