/*
 * Keeps one fixed-size record in step with its file: construction fills in defaults, lays the
 * stored bytes over them, upgrades the result and writes it back. Load and Write touch the file,
 * and both turn a failure into an exception through Fail. The setters write a changed copy first
 * and assign it to rec only afterwards, while the snapshot methods work in memory alone and never
 * save.
 */
#include "register_app/settings/CTrobConf.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "accounting_db/ReceiptConversion.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/atomic_write.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "register_app/settings/RegisterSettings.h"

namespace {

constexpr char16_t kFileName[] = u"TrobCfg.dat";
constexpr size_t kMaxAccountingPath = sizeof(ConfRecord::accountingPath) - 1;

[[noreturn]] void Fail(int error, sys::FileOp op, const std::u16string& path) {
    MLib::MFileException e(sys::fileCauseOf(error, op), path);
    e.ReportError();
    throw e;
}

}  // namespace

CTrobConf::CTrobConf(const std::u16string& dataFolder, ReceiptConverter convert)
    : path_(MLib::MPath(dataFolder).Append(kFileName).Text()), convert_(std::move(convert)) {
    if (!convert_)
        convert_ = [](const std::u16string& folder, int registerNo) { return ConvertReceiptFile(folder, registerNo); };
    // Defaults come first because Load replaces just the bytes the file holds; a missing file
    // leaves them all, with formatVersion 3, so Upgrade then does nothing.
    ApplyDefaults(rec);
    Load();
    Upgrade();
    Save();
    InitBusinessYear();
}

void CTrobConf::ApplyDefaults(ConfRecord& r) {
    r = ConfRecord{};
    r.registerNo = 1;
    r.certSource = 1;
    r.vpfrUsed = 1;
    r.formatVersion = kCurrentVersion;
    r.logDays = 14;
    r.vpfrUrl.set(conf::DefaultVpfrUrl());
    r.fontFamily = 16;
    r.charsPerInch.set(12.7);
    r.linesPerInch.set(7.0);
    r.alignment = -1;
    r.vpfrPrimary = 1;
    r.printCashier = 1;
    r.printGtin = 1;
}

std::u16string CTrobConf::DataFolder() const {
    MLib::MPath folder(path_);
    folder.RemoveLast();
    return folder.Text();
}

void CTrobConf::Load() {
    // A missing file keeps the defaults; construction's Save creates it.
    sys::FileIo& io = sys::currentFileIo();
    const std::string native = sys::toUtf8(path_);
    int fd = -1;
    if (int e = io.open(native, sys::OpenMode::OpenExisting, fd)) {
        if (e == ENOENT)
            return;
        Fail(e, sys::FileOp::Open, path_);
    }
    // Reading into a copy leaves rec untouched when the size, read or close step fails.
    ConfRecord read = rec;
    int64_t length = 0;
    size_t done = 0;
    int e = io.size(fd, length);
    sys::FileOp op = sys::FileOp::Seek;
    if (e == 0) {
        op = sys::FileOp::Read;
        // At most 2948 bytes are taken: a longer file's tail is ignored, and a shorter file leaves
        // the later fields at their present values. An empty file skips the read with done at 0.
        const size_t want = static_cast<size_t>(std::min<int64_t>(length, sizeof read));
        if (want > 0)
            e = io.pread(fd, &read, want, 0, done);
    }
    // Closed before the checks below throw, so the descriptor is released either way; an earlier
    // error takes precedence over a failed close.
    const int closed = io.close(fd);
    if (e != 0)
        Fail(e, op, path_);
    if (closed != 0)
        Fail(closed, sys::FileOp::Close, path_);
    // A file that shrank between size and read leaves the rest as it was.
    std::memcpy(&rec, &read, done);
}

void CTrobConf::Write(const ConfRecord& record) {
    const sys::AtomicWriteResult r = sys::writeFileAtomically(sys::toUtf8(path_), &record, sizeof record);
    if (!r)
        Fail(r.error, r.op, path_);
}

void CTrobConf::Save() { Write(rec); }

void CTrobConf::Upgrade() {
    int v = rec.formatVersion;
    // A version above 3 is handled as 0 and runs through every step: 4 becomes 0, then 2, and 3
    // once the receipt file is converted.
    if (v > kCurrentVersion)
        v = 0;
    if (v <= 0)
        rec.quantityMode = rec.scannerPrefix != 0 ? 2 : 0;
    if (v <= 1) {
        rec.complete = 0;
        rec.formatVersion = 2;
        v = 2;
    }
    if (v != 2)
        return;
    bool converted = false;
    try {
        // Only a FileError counts as a failed conversion; other exceptions leave Upgrade, and the
        // constructor with it.
        converted = convert_(DataFolder(), rec.registerNo);
    } catch (const MLib::FileError& e) {
        e.ReportError();
    }
    receiptFileConverted_ = converted;
    // Left at version 2, the next start runs this step again.
    if (!converted)
        return;
    rec.logDays = 14;
    rec.printGtin = 1;
    rec.vpfrUrl.set(conf::DefaultVpfrUrl());
    rec.formatVersion = kCurrentVersion;
}

bool CTrobConf::IsComplete() const {
    if (rec.registerNo <= 0 || rec.companyId <= 0 || rec.premisesId == 0 || rec.accountingPath.empty())
        return false;
    // A register on the local processor alone has no use for the virtual
    // processor's address, access code or certificate.
    if (!rec.vpfrUsed)
        return true;
    if (rec.vpfrUrl.empty() || rec.pac.empty())
        return false;
    if (rec.certSource != 0)
        return !rec.certIssuer.empty() && !rec.certSerial.empty();
    return !rec.certFile.empty() && !rec.certPassword.empty();
}

void CTrobConf::TakeSnapshot() { snapshot_ = std::make_unique<ConfRecord>(rec); }

// Compares raw bytes, which works because the packed record has no padding; bytes behind a text's
// terminator count too.
bool CTrobConf::IsChanged() const { return snapshot_ && std::memcmp(snapshot_.get(), &rec, sizeof rec) != 0; }

void CTrobConf::RestoreSnapshot() {
    // The snapshot stays held after a restore, until DropSnapshot or a new TakeSnapshot.
    if (snapshot_)
        rec = *snapshot_;
}

void CTrobConf::DropSnapshot() { snapshot_.reset(); }

void CTrobConf::MarkIncomplete() {
    ConfRecord next = rec;
    next.complete = 0;
    Write(next);
    rec = next;
}

bool CTrobConf::IsStorableAccountingPath(std::u16string_view path) {
    const std::optional<std::string> bytes = MLib::Utf16ToCp1250Exact(path);
    // A zero character would end the stored text early, and 239 bytes leave room for the
    // terminator in the 240-byte field.
    return bytes && bytes->find('\0') == std::string::npos && bytes->size() <= kMaxAccountingPath;
}

void CTrobConf::SetAccountingPath(const std::u16string& path) {
    if (!IsStorableAccountingPath(path))
        throw std::invalid_argument("the accounting path is not lossless in code page 1250 or longer than 239 bytes");
    const std::string bytes = MLib::Utf16ToCp1250(path);
    ConfRecord next = rec;
    next.accountingPath.setRaw(bytes);
    Write(next);
    rec = next;
}

void CTrobConf::InitBusinessYear() {
    std::u16string name;
    MLib::MPath(DataFolder()).RemoveTrailingSeparator().GetFileName(name);
    businessYear = 0;
    // Checking for four ASCII digits first means stoi cannot throw: "2024" gives 2024, "Data"
    // leaves 0.
    if (name.size() == 4 && std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
        businessYear = std::stoi(sys::toUtf8(name));
}
