/*
 * Checks how the command line sets the receipt copying flag and the optional data folder. Each
 * case parses its arguments into a fresh CTrobCmdLine, so no flag or folder carries over from the
 * case before.
 */
#include <gtest/gtest.h>

#include "register_app/settings/CTrobCmdLine.h"

namespace {

TEST(CTrobCmdLine, TheLastSwitchDecidesAndTheFolderAfterHIsNoSwitch) {
    struct Case {
        std::vector<std::string> args;
        bool copy;
        const char* folder;  // nullptr: none
    } cases[] = {
        {{"/BCK"}, true, nullptr},
        {{"-bck"}, true, nullptr},
        {{"/bck", "/x"}, false, nullptr},
        {{"/x", "/Bck"}, true, nullptr},
        {{"/H", "/home/k/2024", "/bck"}, true, "/home/k/2024"},
        {{"/H", "/bck"}, false, "/bck"},     // the folder, even one named like a switch
        {{"-h", "/data/2024"}, false, "/data/2024"},
        {{"bck"}, false, nullptr},           // not a switch
        {{"/bck", "plain"}, true, nullptr},  // plain words do not reset it
        {{}, false, nullptr},
    };
    for (const auto& c : cases) {
        CTrobCmdLine line;
        line.Parse(c.args);
        const std::string label = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(line.copyReceipts, c.copy) << label;
        // Stops the test on a mismatch, because the folder is dereferenced below and an empty
        // optional must not be.
        ASSERT_EQ(line.dataFolder.has_value(), c.folder != nullptr) << label;
        if (c.folder) {
            EXPECT_EQ(*line.dataFolder, c.folder) << label;
        }
    }
}

}  // namespace
