/*
 * Keeps one lookup for the whole program in a function-local static; LoadResText asks it on every
 * call and caches nothing.
 */
#include "foundation/mlib/ResText.h"

namespace MLib {
namespace {

ResTextLoader& Loader() {
    static ResTextLoader loader;
    return loader;
}

}  // namespace

ResTextLoader SetResTextLoader(ResTextLoader loader) {
    ResTextLoader old = std::move(Loader());
    Loader() = std::move(loader);
    return old;
}

std::u16string LoadResText(unsigned id) { return Loader() ? Loader()(id) : std::u16string(); }

}  // namespace MLib
