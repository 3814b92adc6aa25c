/*
 * Rebuilds the register's header and line files from the accounting database and swaps them in.
 * CopyAllReceipts first refuses if the link is not ready or receipts are unsent, then lets Build
 * fill a separate folder and Verify reopen and check the result. Only after that are the current
 * files renamed to backups and the new ones moved into place. The sent counter is written last of
 * the essential steps, so it never describes files that are not yet there. File errors are
 * reported here and end in false.
 */
#include "register_app/link/ReceiptsBack.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "accounting_db/CTrobHdrSet.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/FileOps.h"
#include "foundation/mlib/NumberedName.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "register_app/link/LinkFiles.h"
#include "register_app/link/LinkHost.h"
#include "register_app/link/CReplication.h"

namespace repl {
namespace {

constexpr char16_t kBuildFolder[] = u"TrRacBck";

std::u16string Join(std::u16string_view folder, std::u16string_view name) {
    MLib::MPath p(folder);
    p.Append(name);
    return p.Text();
}

void Rename(const std::u16string& from, const std::u16string& to) {
    if (const int err = sys::currentFileIo().rename(sys::toUtf8(from), sys::toUtf8(to), sys::RenameMode::Replace))
        throw MLib::MFileException(sys::fileCauseOf(err, sys::FileOp::Rename), from);
}

void SyncFolder(const std::u16string& folder) {
    if (const int err = sys::currentFileIo().syncFolder(sys::toUtf8(folder)))
        throw MLib::MFileException(sys::fileCauseOf(err, sys::FileOp::Sync), folder);
}

// This register's receipts of the accounting copy into the build folder;
// the number of receipts written.
int Build(const DataLocation& accounting, const std::u16string& folder, int registerNo) {
    CTrobHdrSet source(accounting);
    CTrobHdrSet target(folder, registerNo);
    // Both sets put their locks into one LockSet, released together once the counter has been
    // written.
    LockSet locks;
    source.AddReadLocks(locks);
    target.AddWriteLocks(locks);
    const int count = source.GetRecordCount();
    int n = 0;
    for (int c = 1; c <= count; ++c) {
        source.GoTo(c);
        // With accounting records 1 to 5 belonging to registers 1, 2, 1, 1, 2, a run for register
        // 1 keeps records 1, 3 and 4 and returns 3.
        if (source.Header().registerNo != registerNo || source.Header().IsEmpty())
            continue;
        target.GoTo(0);
        target.Header() = source.Header();
        target.Header().posting = 0;
        // Keeps the link to the accounting record: in the example above the second receipt written
        // gets 3, not 2.
        target.Header().sourceRecord = c;
        // The copied position and line count belong to the source's line file. They start from
        // zero here, and Verify later compares the count with the lines that read back.
        target.Header().firstLine = 0;
        target.Header().lineCount = 0;
        for (const TROBROP& item : source.Lines().Lines()) {
            target.Lines().Clear();
            TROBROP& line = target.Lines().Line();
            line.goods = item.goods;
            line.price = item.price;
            line.quantity = item.quantity;
            line.taxLabel = item.taxLabel;
            line.taxRate = item.taxRate;
            // The zero-based index of the receipt, as n goes up only after the header is written:
            // lines of the first receipt carry 0.
            line.auxiliary = n;
            target.Lines().StoreLine(false);
        }
        target.Write();
        ++n;
    }
    if (n > 0) {
        // The counter must equal the number of receipts written, or Verify rejects the pair.
        target.WriteWithCounter(n);
    } else {
        // No record to write the counter with: the prefix alone.
        const int32_t zero = 0;
        target.FileRef().WriteHeader(&zero);
    }
    locks.UnlockAll();
    return n;
}

// The built pair reads back as n receipts of this register, counter n.
void Verify(const std::u16string& folder, int registerNo, int n) {
    // Opens the files afresh, so the check sees what Build left on disk and not its objects'
    // state.
    CTrobHdrSet built(folder, registerNo);
    bool good = built.GetRecordCount() == n && built.GetReceiptCounter() == n;
    // Stops at the first bad receipt. With n of 0 the loop does not run, and an empty pair passes
    // on the two counts alone.
    for (int k = 1; good && k <= n; ++k) {
        built.GoTo(k);
        good = built.Header().registerNo == registerNo && !built.Header().IsEmpty() &&
               static_cast<int>(built.Lines().Lines().size()) == built.Header().lineCount;
    }
    if (!good)
        throw MLib::MFileException(MLib::kInvalidFile, Join(folder, MLib::MakeNumberedName(CTrobHdrSet::kFileName, registerNo)));
}

}  // namespace

bool CopyAllReceipts(CReplication& link) {
    Log(u"Kopiranje svih trob računa iz Vesbo u folder kase.");
    if (!link.ReadyForCopies()) {
        Report(u"Trob nije povezana sa bazom Vesboa.", false, false, 1, true);
        return false;
    }
    const std::u16string data = link.DataFolder();
    const int registerNo = link.RegisterNo();
    try {
        // The temporary set is gone at the end of this statement, so it does not hold the old
        // files open during the renames.
        const int counter = CTrobHdrSet(data, registerNo).GetReceiptCounter();
        const int sent = ReadCounter(data, kRepToFile);
        // Unsent receipts exist only in the local files, and the rebuild would lose them from the
        // current pair. With a counter of 12 and 10 sent, it refuses and reports 2.
        if (counter > sent) {
            Report(u"Računi nisu kopirani iz Vesboa: " + sys::fromUtf8(std::to_string(counter - sent)) +
                       u" računa kase još nije preneto.",
                   false, false, 1, true);
            return false;
        }
        const std::u16string build = Join(data, kBuildFolder);
        std::error_code ec;
        // Clears what an interrupted run left, so Build starts with an empty folder and its record
        // numbers begin at 1.
        std::filesystem::remove_all(sys::toUtf8(build), ec);
        MLib::MPath(build).CreateFolders();
        const int n = Build(link.RecordedLocation(), build, registerNo);
        Verify(build, registerNo, n);
        const std::u16string hdr = MLib::MakeNumberedName(CTrobHdrSet::kFileName, registerNo);
        const std::u16string rop = MLib::MakeNumberedName(CTrobRopSet::kFileName, registerNo);
        const std::u16string hdrBak = MLib::MakeNumberedName(u"TrRacXX.bak", registerNo);
        const std::u16string ropBak = MLib::MakeNumberedName(u"TrRopXX.bak", registerNo);
        // The built names must be on disk before the old pair is moved aside.
        SyncFolder(build);
        // Either file may be absent, for example after an interrupted swap; the backup already
        // there is then kept.
        if (MLib::MPath::Exists(Join(data, hdr)))
            Rename(Join(data, hdr), Join(data, hdrBak));
        if (MLib::MPath::Exists(Join(data, rop)))
            Rename(Join(data, rop), Join(data, ropBak));
        Rename(Join(build, hdr), Join(data, hdr));
        Rename(Join(build, rop), Join(data, rop));
        SyncFolder(data);
        // Receipt counter and sent count are now both n, so nothing looks pending. Written before
        // the renames, a crash could leave the old receipts with the new count.
        WriteCounter(data, kRepToFile, n);
        std::filesystem::remove_all(sys::toUtf8(build), ec);
        // These two go only after the swap has succeeded; an earlier failure leaves them in place.
        MLib::DeleteFolderFile(data, u"KontRac.dat");
        MLib::DeleteFolderFile(data, u"ZadRac.dat");
        return true;
    } catch (const MLib::FileError& e) {
        e.ReportError();
        return false;
    }
}

}  // namespace repl
