/*
 * Sets up the conversion of a register's receipt file and leaves the file work to RunFileUpgrade.
 * The FileUpgrade object names the file and both record sizes and carries two callbacks: one turns
 * an old record into a new one, the other supplies the header block from the separate counter
 * file. An exception during the run becomes a warning and a false result.
 */
#include "accounting_db/ReceiptConversion.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "accounting_db/FileUpgrade.h"
#include "accounting_db/ReceiptRecords.h"
#include "foundation/mlib/MFile.h"
#include "foundation/mlib/NumberedName.h"
#include "foundation/mlib/Progress.h"
#include "foundation/recset/DataLocation.h"
#include "platform/sys/file_io.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"

namespace {

constexpr int kCounterSize = 4;

// The counter of "KontRac.dat", read when present and never created.
std::vector<char> ReadCounter(const std::u16string& folder) {
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\')
        path += u'/';
    path += u"KontRac.dat";
    int32_t counter = 0;
    struct stat st;
    // The status is asked first so that a missing file isn't created by opening it. Missing means
    // counter 0; another error throws, since going on would write a 0 over an existing count.
    if (::lstat(sys::toUtf8(path).c_str(), &st) == 0) {
        MLib::MFile file;
        file.OpenPath(path, kCounterSize, 0, 0);
        // A file shorter than one counter leaves the 0.
        if (file.GetRecordCount() >= 1)
            file.ReadRecord(&counter, 1);
        file.Close(false);
    } else if (errno != ENOENT) {
        throw FileUpgradeFailed("status of KontRac.dat");
    }
    std::vector<char> header(kCounterSize);
    std::memcpy(header.data(), &counter, sizeof counter);
    return header;
}

void ShowFailure(int number) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Nije uspelo prebacivanje tabele trob računa na novu verziju za %s %d\n"
                  "Potreban je ekskluzivni pristup fajlovima.",
                  "kasu", number);
    MsgBox(sys::fromUtf8(text), MB_OK | MB_ICONWARNING);
}

}  // namespace

bool ConvertReceiptFile(const std::u16string& folder, int registerNo, ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(u"Trob račun");
    progress->SetText(u"Prebacivanje trob računa na novu verziju", false, false);
    FileUpgrade upgrade;
    // The header size has to equal the length of the vector ReadCounter returns, hence the shared
    // constant.
    upgrade.folder = folder;
    upgrade.name = MLib::MakeNumberedName(u"TrRacXX.dat", registerNo);
    upgrade.oldSize = sizeof(TROBHDR_OLD);
    upgrade.newSize = sizeof(TROBHDR);
    upgrade.newHeaderSize = kCounterSize;
    // The buffers are raw bytes, so both records pass through local structs by memcpy; out must
    // have room for newSize bytes.
    upgrade.convert = [](const char* old, char* out) {
        TROBHDR_OLD o;
        std::memcpy(&o, old, sizeof o);
        const TROBHDR h = ConvertOldReceipt(o);
        std::memcpy(out, &h, sizeof h);
    };
    // Holds folder by reference, so it must not be kept beyond this call.
    upgrade.header = [&folder] { return ReadCounter(folder); };
    try {
        return RunFileUpgrade(upgrade, progress.get());
    } catch (...) {
        ShowFailure(registerNo);
        return false;
    }
}

bool ConvertReceiptFileAt(const DataLocation& location, ProgressWindow** progressSlot) {
    return ConvertReceiptFile(location.GetCompanyFolder().Text(), location.GetPremises(), progressSlot);
}
