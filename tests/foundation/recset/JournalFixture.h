#pragma once
// A year folder of its own per test, company 1 current in a stand-in
// accounting context, and logged-in user 7 for the journal.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "foundation/recset/DataLocation.h"
#include "foundation/recset/CLog.h"
#include "platform/sys/utf.h"
#include "tests/foundation/recset/FakeAcctContext.h"
#include "tests/support/TempDir.h"

namespace testing_support {

class JournalFixture : public ::testing::Test {
protected:
    JournalFixture() {
        std::filesystem::create_directories(dir.path() / "2024" / "001");
        context.company = 1;
    }
    std::u16string YearFolder() const { return sys::fromUtf8((dir.path() / "2024").string()); }
    DataLocation Location(int company = 1, int premises = 1) const {
        return DataLocation::FromFolder(YearFolder(), company, premises);
    }
    std::filesystem::path JournalPath() const { return dir.path() / "2024" / "Log.dat"; }

    TempDir dir;
    FakeAcctContext context;
    int32_t loggedInUser = 7;

private:
    ScopedLoggedInUserProvider user_{[this] { return loggedInUser; }};
};

}  // namespace testing_support
