/*
 * Checks the text and help number that a file error builds from its cause and path.
 */
#include "foundation/mlib/FileError.h"

#include <gtest/gtest.h>

TEST(FileError, MessageNamesTheFileAndTheCause) {
    MLib::FileError e(MLib::kLockViolation, u"/data/2024/Roba.dat");
    EXPECT_EQ(e.ErrorMessage(),
              u"Greška:\nFajl: /data/2024/Roba.dat\nPristup nije moguć zbog zaključanosti dela fajla.");
    EXPECT_EQ(e.HelpContext(), 0xF1A0u + 12);
}

TEST(FileError, GetErrorMessageCutsToTheCallersBuffer) {
    MLib::FileError e(MLib::kEndOfFile, u"a");
    // Ten units hold nine characters and the closing zero, so the text stops after the F of Fajl.
    char16_t buf[10];
    unsigned help = 0;
    EXPECT_TRUE(e.GetErrorMessage(buf, 10, &help));
    EXPECT_EQ(std::u16string(buf), u"Greška:\nF");
    EXPECT_EQ(help, 0xF1A0u + 14);
}
