/*
 * Brings the customer debt file from 85-byte to 87-byte records by giving RunFileUpgrade both
 * sizes and a per-record converter, with a progress window open throughout.
 */
#include <cstring>

#include "accounting_db/FileUpgrade.h"
#include "accounting_db/CKupZad.h"
#include "foundation/mlib/Progress.h"
#include "platform/sys/msgbox.h"

bool ConvertCustomerDebtFile(const std::u16string& folder, ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(u"Zaduženja kupaca");
    progress->SetText(u"Prebacivanje zaduženja kupaca na novu verziju", false, false);
    FileUpgrade upgrade;
    upgrade.folder = folder;
    upgrade.name = u"KupZad.dat";
    upgrade.oldSize = sizeof(KupZadOldRecord);
    upgrade.newSize = sizeof(KUPZAD);
    upgrade.convert = [](const char* old, char* out) {
        KupZadOldRecord o;
        std::memcpy(&o, old, sizeof o);
        // Old bytes can't be copied straight across: text grows from 21 to 35 bytes, so amount
        // moves from +41 to +55.
        const KUPZAD d = ConvertOldDebt(o);
        std::memcpy(out, &d, sizeof d);
    };
    try {
        return RunFileUpgrade(upgrade, progress.get());
    } catch (...) {
        // Only an exception brings this warning; a false from RunFileUpgrade goes to the caller
        // without it.
        MsgBox(u"Nije uspelo prebacivanje tabele zaduženja kupaca na novu verziju.\n"
               u"Potreban je ekskluzivni pristup fajlovima.",
               MB_OK | MB_ICONWARNING);
        return false;
    }
}
