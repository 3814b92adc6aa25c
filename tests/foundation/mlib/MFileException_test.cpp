/*
 * Checks the message text and help number an MFileException reports for its cause and path, then
 * that it can be caught as a FileError and truncates its message to fit a short buffer.
 */
#include "foundation/mlib/MFileException.h"

#include <gtest/gtest.h>

using MLib::MFileException;

TEST(MFileException, EveryCauseReportsItsOwnText) {
    // The bound names the highest cause tested, so a cause numbered above it goes unchecked until
    // the bound moves.
    for (int cause = 0; cause <= MLib::kWriteRecordBelowOne; ++cause) {
        const MFileException e(cause, u"/baza/2024/Roba.dat");
        char16_t buffer[256];
        unsigned help = 0;
        EXPECT_TRUE(e.GetErrorMessage(buffer, 256, &help));
        EXPECT_EQ(std::u16string(buffer),
                  std::u16string(u"Greška:\nFajl: /baza/2024/Roba.dat\n") + MLib::FileCauseText(cause));
        // The help number is offset by the cause: cause 3 gives 0xF1A3.
        EXPECT_EQ(help, 0xF1A0u + cause);
        // Comparing with the lower causes only still covers each pair once.
        for (int other = 0; other < cause; ++other)
            EXPECT_NE(std::u16string(MLib::FileCauseText(cause)), MLib::FileCauseText(other)) << cause;
    }
    // The texts as the system shows them, typos included, at both ends and
    // around the causes the record files raise most.
    struct Case { int cause; const char16_t* text; } cases[] = {
        {MLib::kNone, u"Nema geške."},
        {MLib::kGeneric, u"Greška nije specificirana."},
        {MLib::kInvalidFile, u"Neispravan fajl hadnler."},
        {MLib::kHardIO, u"Hradverska greška."},
        {MLib::kSharingViolation, u"Zadati režim deljivog pristupa fajlu nije moguć."},
        {MLib::kLockViolation, u"Pristup nije moguć zbog zaključanosti dela fajla."},
        {MLib::kDiskFull, u"Disk prepunjen."},
        {MLib::kRecordSizeMismatch, u"Veličina zapisa razlikuje se od očekivane"},
        {MLib::kWriteRecordBelowOne, u"Upis sloga redni br. manji od 1"},
        {-1, u"Greška nije specificirana."},
        {18, u"Greška nije specificirana."},
    };
    // The codes -1 and 18 must fall back to the kGeneric text.
    for (const Case& c : cases)
        EXPECT_EQ(std::u16string(MLib::FileCauseText(c.cause)), c.text) << c.cause;
}

TEST(MFileException, IsAFileErrorAndCutsToTheCallersBuffer) {
    try {
        // Unless MFileException derives publicly from FileError, the handler misses it and the
        // test fails.
        throw MFileException(MLib::kDiskFull, u"/x");
    } catch (const MLib::FileError& e) {
        // Room for 11 characters, the newline among them, and the terminator, so "Fajl" loses its
        // last letter.
        char16_t buffer[12];
        e.GetErrorMessage(buffer, 12);
        EXPECT_EQ(std::u16string(buffer), u"Greška:\nFaj");
    }
}
