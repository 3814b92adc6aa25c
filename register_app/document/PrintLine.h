#pragma once
// One line of a printout (receipt journal, card slip, reports), printed in
// order by the receipt list view's print component.
#include <cstdint>
#include <string>
#include <string_view>

struct PrintLine {
    enum Kind : int32_t {
        kText = 0,       // normal font
        kLarge = 1,      // large font, always centred, two text lines high
        kImage = 2,      // the document's QR image
        kRule = 3,       // a line of '-' as wide as the printout
        kDoubleRule = 4, // a line of '='
    };
    static constexpr int32_t kCentred = -1;
    static constexpr int32_t kRightAligned = -2;

    int32_t kind = kText;
    std::u16string text;  // empty for kinds 2 to 4
    int32_t value = 0;    // start column, or kCentred, or kRightAligned
};

// Left text, blanks, right text, filling width characters; the two texts are
// joined without blanks when they do not leave room.
std::u16string PadLine(std::u16string_view left, std::u16string_view right, int width);
