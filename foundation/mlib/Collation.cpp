/*
 * Searches by no-case weight; the cast to unsigned keeps bytes above 0x7F from becoming negative
 * table indexes.
 */
#include "foundation/mlib/Collation.h"

#include "foundation/mlib/FixedText.h"

namespace MLib {

int CollateFind(std::string_view text, std::string_view what) {
    return fixed_text::Find(text, what, [](char c) {
        return CollationTableNoCase[static_cast<unsigned char>(c)];
    });
}

}  // namespace MLib
