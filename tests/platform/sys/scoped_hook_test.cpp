/*
 * Checks that a ScopedClock restores the clock it found when its scope ends, normally or by an
 * exception, with nested clocks showing which one is in force.
 */
#include "platform/sys/scoped_hook.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sys/clock.h"

namespace {

TEST(ScopedHook, PutsThePreviousHookBackHoweverTheScopeEnds) {
    const sys::ScopedClock outer([] { return int64_t{100}; });
    {
        const sys::ScopedClock inner([] { return int64_t{200}; });
        EXPECT_EQ(sys::nowSeconds(), 200);
    }
    EXPECT_EQ(sys::nowSeconds(), 100);
    try {
        const sys::ScopedClock inner([] { return int64_t{300}; });
        throw std::runtime_error("the scope ends by an exception");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(sys::nowSeconds(), 100);
    {
        // It still remembers the clock of 100, so a clock set by other means inside the scope is
        // also undone.
        const sys::ScopedClock keep;  // installs nothing itself
        EXPECT_EQ(sys::nowSeconds(), 100);
        sys::setClock([] { return int64_t{400}; });  // as an installer would
        EXPECT_EQ(sys::nowSeconds(), 400);
    }
    EXPECT_EQ(sys::nowSeconds(), 100);
}

}  // namespace
