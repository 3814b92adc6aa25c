#include "foundation/mlib/MFileException.h"

#include <gtest/gtest.h>

using MLib::MFileException;

TEST(MFileException, EveryCauseReportsItsOwnText) {
    const char16_t* texts[] = {
        u"Nema geške.",
        u"Greška nije specificirana.",
        u"Fajl nije pronađen.",
        u"Neispravan PATH.",
        u"Previše otvorenih fajlova.",
        u"Nije moguć pristup.",
        u"Neispravan fajl hadnler.",
        u"Nije dozvoljeno brisanje tekućeg foldera.",
        u"Folder prepunjen.",
        u"Greška u pozicioniranju.",
        u"Hradverska greška.",
        u"Zadati režim deljivog pristupa fajlu nije moguć.",
        u"Pristup nije moguć zbog zaključanosti dela fajla.",
        u"Disk prepunjen.",
        u"Pristup izvan fajla.",
        u"Veličina zapisa razlikuje se od očekivane",
        u"Čitanje sloga redni br. manji od 1",
        u"Upis sloga redni br. manji od 1",
    };
    for (int cause = 0; cause < 18; ++cause) {
        const MFileException e(cause, u"/baza/2024/Roba.dat");
        char16_t buffer[256];
        unsigned help = 0;
        EXPECT_TRUE(e.GetErrorMessage(buffer, 256, &help));
        EXPECT_EQ(std::u16string(buffer), std::u16string(u"Greška:\nFajl: /baza/2024/Roba.dat\n") + texts[cause]);
        EXPECT_EQ(help, 0xF1A0u + cause);
    }
}

TEST(MFileException, IsAFileErrorAndCutsToTheCallersBuffer) {
    try {
        throw MFileException(MLib::kDiskFull, u"/x");
    } catch (const MLib::FileError& e) {
        char16_t buffer[12];
        e.GetErrorMessage(buffer, 12);
        EXPECT_EQ(std::u16string(buffer), u"Greška:\nFaj");
    }
}
