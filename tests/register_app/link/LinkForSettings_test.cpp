/*
 * Drives the link through the interface that GetSettingsLink returns while an adapter is
 * installed, and checks the calls by their effect on the link's own fields.
 */
#include "register_app/link/LinkForSettings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/mlib/CMyReg.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ScopedSettingsFolder.h"

namespace {

using namespace link_test;

// The settings dialog and the connect loop reach the link through the
// installed adapter.
TEST_F(LinkTest, TheSettingsReachTheLinkThroughTheAdapter) {
    repl::LinkForSettings adapter(*link, *conf);
    ScopedSettingsLink installed(&adapter);
    SettingsLink& settings = GetSettingsLink();

    EXPECT_EQ(settings.Connect(true), 0);
    EXPECT_TRUE(settings.IsReachable(year.YearFolder()));
    // A year folder that does not exist and an empty path are answered with false, not with an
    // error.
    EXPECT_FALSE(settings.IsReachable(U(YearPath().parent_path() / "2030")));
    EXPECT_FALSE(settings.IsReachable(u""));

    settings.SetPaused(true);
    EXPECT_EQ(link->paused, 1);
    settings.SetPaused(false);
    EXPECT_EQ(link->paused, 0);

    EXPECT_TRUE(settings.Start());
    EXPECT_EQ(link->enabled, 1);

    // Has to be in place before the key is written, so the value lands in the test's own folder.
    // The configured year is then appended: /mnt/vesbo gives /mnt/vesbo/2025.
    testing_support::ScopedSettingsFolder folder(DataPath().parent_path() / "settings");
    MLib::CMyReg reg;
    reg.SetKeyPath(MLib::kRegistryCompany, u"Vesbo", 0);
    ASSERT_TRUE(reg.WriteString(u"Settings", u"Path", u"/mnt/vesbo"));
    EXPECT_EQ(settings.AccountingPathFromRegistry(), u"/mnt/vesbo/2025");
}

}  // namespace
