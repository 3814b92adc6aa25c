/*
 * Prepares the register's folder for the next business year and then ends the run.
 * OpenNewBusinessYear first makes sure that the accounting side has that year and that this year's
 * receipts have gone up, then copies the settings files into the new folder and points its
 * configuration at the new accounting path. Checks come before changes: nothing is created until
 * the user has agreed, no receipt is pending and the required files have been read. The link timer
 * is stopped on the way, and the refusals after that start it again.
 */
#include "register_app/link/NewBusinessYear.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "accounting_db/CTrobHdrSet.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/NumberedName.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/link/LinkFiles.h"
#include "register_app/link/LinkHost.h"
#include "register_app/link/CReplication.h"
#include "register_app/settings/CTrobConf.h"

namespace repl {
namespace {

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
    MLib::MPath p(folder);
    p.Append(name);
    return p.Text();
}

std::u16string Number(long long n) { return sys::fromUtf8(std::to_string(n)); }

// Receipts finished at the register and not yet stored on the accounting side.
int Pending(CTrobConf& conf) {
    const std::u16string data = conf.DataFolder();
    CTrobHdrSet own(data, conf.rec.registerNo);
    const int counter = own.GetReceiptCounter();
    // With a receipt counter of 120 and 117 stored, 3 are pending. A stored count above the
    // receipt counter gives 0, not a negative number.
    return std::max(0, counter - ReadCounter(data, kRepToFile));
}

}  // namespace

// For "/data/2024/" and 2025 the separator goes first, then "2024", and the result is
// "/data/2025". Only the name is built; the folder need not exist.
std::u16string SiblingYearFolder(const std::u16string& path, int year) {
    MLib::MPath p(path);
    p.RemoveTrailingSeparator();
    p.RemoveLast();
    p.Append(Number(year));
    return p.Text();
}

bool OpenNewBusinessYear(CReplication& link, CTrobConf& conf) {
    const int next = conf.businessYear + 1;
    const std::u16string accounting = SiblingYearFolder(conf.rec.accountingPath.get(), next);
    const std::u16string test =
        Join(Join(accounting, MLib::MakeNumberedName(u"XXX", conf.rec.companyId)),
             MLib::MakeNumberedName(u"RobaXX.dat", conf.rec.premisesId));
    // The goods file of these premises stands for the whole accounting year: without it the new
    // register folder would have no database to connect to.
    if (!MLib::MPath::Exists(test)) {
        MsgBox(u"Potrebno je prvo formirati bazu Vesboa za novu poslovnu godinu.", MB_ICONWARNING);
        return false;
    }
    if (MsgBox(u"Ovim će biti otvorena prazna baza za novu poslovnu godinu.\nDa li ste sigurni da želite otvranje "
               u"nove poslovne godine?\n",
               MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    StopTimer();
    // Once the timer is stopped, a refusal must return through here or through undo, which ends
    // here; a plain return false would leave the link without its timer.
    auto refuse = [](const std::u16string& text) {
        MsgBox(text, MB_ICONWARNING);
        StartTimer();
        return false;
    };
    // The receipts of this year belong in this year's database.
    link.Upload();
    int pending = 0;
    try {
        pending = Pending(conf);
    } catch (const MLib::FileError& e) {
        return refuse(e.ErrorMessage());
    }
    // Upload's outcome is not looked at; the counters read afterwards decide whether the year may
    // be closed.
    if (pending > 0)
        return refuse(u"Nova poslovna godina nije otvorena: " + Number(pending) +
                      u" računa kase još nije preneto u Vesbo.");

    const std::u16string data = conf.DataFolder();
    const std::u16string folder = SiblingYearFolder(data, next);
    // Without these the new folder does not start, and start-up would pick
    // it as the highest year: checked before anything is made.
    const std::u16string needed[] = {u"TrobCfg.dat", u"SifIdKupca.dat", u"SifOptKup.dat"};
    for (const std::u16string& name : needed) {
        std::string bytes;
        if (ReadFileBytes(Join(data, name), bytes) != 0)
            return refuse(u"Nova poslovna godina nije otvorena: " + name + u" nije pročitan.");
    }
    // Taken before CreateFolders, because afterwards the folder exists either way. It keeps undo
    // from deleting a year folder that was there already, along with its receipts.
    const bool made = !MLib::MPath::Exists(folder);
    auto undo = [&](const std::u16string& text) {
        if (made) {
            std::error_code ec;
            std::filesystem::remove_all(sys::toUtf8(folder), ec);
        }
        return refuse(text);
    };
    try {
        MLib::MPath(folder).CreateFolders();
    } catch (const std::exception&) {
        return refuse(u"Nova poslovna godina nije otvorena: folder " + folder + u" nije napravljen.");
    }
    // A half-filled folder would be picked at the next start, so a failed copy of a required file
    // takes back a folder made here.
    for (const std::u16string& name : needed)
        if (CopyFileAtomically(folder, data, name) != 0)
            return undo(u"Nova poslovna godina nije otvorena: " + name + u" nije kopiran u " + folder + u".");
    // The rest the next link start brings again.
    CopyFileAtomically(folder, data, u"Uscfg.dat");
    // Results of these copies are ignored, so a missing file does not stop the new year.
    CopyFileAtomically(folder, data, MLib::MakeNumberedName(u"SpKeyXX.dat", conf.rec.premisesId));
    CopyFileAtomically(folder, data, MLib::MakeNumberedName(u"VagaXX.dat", conf.rec.premisesId));
    try {
        // Must follow the copies: this opens the configuration in the new folder, and saving it
        // there leaves the current year's own accounting path as it was.
        CTrobConf nextConf(folder);
        nextConf.SetAccountingPath(accounting);
        nextConf.Save();
    } catch (const std::exception& e) {
        const auto* file = dynamic_cast<const MLib::FileError*>(&e);
        return undo(u"Nova poslovna godina nije otvorena: " +
                      (file ? file->ErrorMessage() : sys::fromUtf8(e.what())));
    }
    MsgBox(u"Otvorena je nova poslovna godina", MB_ICONWARNING);
    // The timer stays stopped on success, as the run is about to end.
    RestartProgram();
    return true;
}

void RestartProgram() {
    MsgBox(u"Da bi unete izmene bile prihvaćene potrebno je restartovanje programa.\nProgram će se zatvoriti nakon "
           u"klika na OK.",
           MB_ICONWARNING);
    // Queued after the message box, so the user has read the notice before anything starts to
    // close.
    QueueExit();
}

}  // namespace repl
