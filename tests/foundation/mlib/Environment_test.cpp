/*
 * Checks how an installed keyboard layout is chosen from a list of handles and activated through a
 * replaceable hook, along with a few small environment queries.
 */
#include "foundation/mlib/Environment.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/keyboard_layouts.h"

using MLib::MatchSerbianKeyboard;

TEST(SerbianKeyboard, PicksTheMostPreferredInstalledLayout) {
    // Preference decides, not the order of installation: 0x0424081A wins although it is listed
    // second. The result is the installed handle unchanged, so 0x0424181A comes back with its own
    // bits 12-15.
    struct Case { std::vector<uint32_t> installed; std::optional<uint32_t> want; } cases[] = {
        {{0x081A081A, 0x0424081A}, 0x0424081A},  // Slovenian comes earlier
        {{0x0409081A, 0x081A081A}, 0x081A081A},
        {{0x0409F409, 0x04090409}, std::nullopt},
        {{0x0424181A}, 0x0424181A},              // bits 12-15 of the installed handle ignored
        {{0x1424081A}, std::nullopt},            // but no others
        {{0xF0C1081A, 0xF0C0881A}, 0xF0C0881A},
        {{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchSerbianKeyboard(c.installed), c.want);

    // Ten handles that do not match push the good one just past the limit.
    std::vector<uint32_t> many(10, 0x04090409);
    many.push_back(0x081A081A);  // the eleventh is not looked at
    EXPECT_EQ(MatchSerbianKeyboard(many), std::nullopt);
}

TEST(SerbianKeyboard, ActivatesTheMatchThroughTheHook) {
    std::vector<uint32_t> activated;
    {
        // The first function lists the layouts and the second records what gets activated. Both
        // are in force only inside this block.
        const sys::ScopedKeyboardLayouts layouts({
            [] { return std::vector<uint32_t>{0x04090409, 0x081A081A}; },
            [&](uint32_t h) { activated.push_back(h); return true; },
        });
        EXPECT_TRUE(MLib::ActivateSerbianKeyboard());
        EXPECT_EQ(activated, std::vector<uint32_t>{0x081A081A});
    }
    EXPECT_FALSE(MLib::ActivateSerbianKeyboard());  // Linux: the desktop owns the layout
    // Still one entry, so the call after the block did not reach the old hook.
    EXPECT_EQ(activated.size(), 1u);
}

TEST(Environment, SmallAnswers) {
    EXPECT_EQ(MLib::GetSerbianLocaleName(), u"sr-Latn-RS");
    EXPECT_TRUE(MLib::IsVistaOrLater());
    EXPECT_EQ(MLib::IsProcessElevated(), geteuid() == 0);
    // The second argument flips the first, so two true values give false.
    EXPECT_TRUE(MLib::InvertIf(true, false));
    EXPECT_FALSE(MLib::InvertIf(true, true));
    EXPECT_TRUE(MLib::InvertIf(false, true));
}
