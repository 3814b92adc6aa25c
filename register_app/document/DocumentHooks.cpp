/*
 * Each callback lives in a function-local static; its setter swaps in the new one and returns the
 * former, so a caller can put it back, and both run functions test for an empty one first, because
 * calling an empty std::function throws.
 */
#include "register_app/document/DocumentHooks.h"

#include <utility>

namespace doc {
namespace {

CursorHook& cursorHook() {
    static CursorHook hook;
    return hook;
}

DiscountRunner& discountRunner() {
    static DiscountRunner runner;
    return runner;
}

}  // namespace

CursorHook SetCursorHook(CursorHook hook) { return std::exchange(cursorHook(), std::move(hook)); }

void ShowCursor(bool show) {
    if (cursorHook())
        cursorHook()(show);
}

DiscountRunner SetDiscountRunner(DiscountRunner runner) { return std::exchange(discountRunner(), std::move(runner)); }

std::optional<double> RunDiscountDialog(const DiscountRequest& request) {
    if (!discountRunner())
        return std::nullopt;
    return discountRunner()(request);
}

}  // namespace doc
