#pragma once
// What the receipt document asks of the application without linking its
// user interface: the mouse cursor's show counter and the discount dialog.
// The application installs both; with none installed the cursor is left
// alone and every discount dialog is cancelled.
#include <functional>
#include <optional>

#include "platform/sys/scoped_hook.h"

namespace doc {

// Adds one to (true) or takes one from (false) the cursor's show counter.
using CursorHook = std::function<void(bool show)>;
CursorHook SetCursorHook(CursorHook hook);
using ScopedCursorHook = sys::ScopedHook<CursorHook, &SetCursorHook>;
void ShowCursor(bool show);

// The discount dialog: line mode (oldValue the goods' list price, newValue
// the line's price) answers the new price; receipt mode (oldValue the
// receipt at list prices, newValue its total) answers the discount percent.
// nullopt: cancelled.
struct DiscountRequest {
    enum Mode { Receipt = 0, Line = 1 };
    Mode mode = Line;
    double oldValue = 0;
    double newValue = 0;
};
using DiscountRunner = std::function<std::optional<double>(const DiscountRequest&)>;
DiscountRunner SetDiscountRunner(DiscountRunner runner);
using ScopedDiscountRunner = sys::ScopedHook<DiscountRunner, &SetDiscountRunner>;
std::optional<double> RunDiscountDialog(const DiscountRequest& request);

}  // namespace doc
