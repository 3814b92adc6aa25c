/*
 * Holds the float record in memory and mirrors it to disk. Construction sets defaults, then Load
 * reads the file over them; each setter changes one field and rewrites the whole record. Failures
 * on either path go through Fail, which reports and throws, so a setter that throws has already
 * changed memory.
 */
#include "register_app/files/Depozit.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/atomic_write.h"
#include "platform/sys/clock.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

namespace {

[[noreturn]] void Fail(int error, sys::FileOp op, const std::u16string& path) {
    MLib::MFileException e(sys::fileCauseOf(error, op), path);
    e.ReportError();
    throw e;
}

int64_t TodayMidnight() {
    const time_t now = static_cast<time_t>(sys::nowSeconds());
    tm local{};
    localtime_r(&now, &local);
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // Lets mktime work out whether summer time applies at midnight, which can differ from now on a
    // changeover day.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

}  // namespace

Depozit::Depozit(const std::u16string& dataFolder)
    : path_(MLib::MPath(dataFolder).Append(kFileName).Text()) {
    rec_.amount = 0;
    rec_.depositTime = rec_.clearTime = TodayMidnight();
    Load();
}

void Depozit::Load() {
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (int e = io.open(sys::toUtf8(path_), sys::OpenMode::OpenOrCreate, fd))
        Fail(e, sys::FileOp::Open, path_);
    // Read into a copy, so a failed read or close leaves rec_ as it was.
    DepozitRecord read = rec_;
    int64_t length = 0;
    size_t done = 0;
    sys::FileOp op = sys::FileOp::Seek;
    int e = io.size(fd, length);
    if (e == 0 && length > 0) {
        op = sys::FileOp::Read;
        e = io.pread(fd, &read, static_cast<size_t>(std::min<int64_t>(length, sizeof read)), 0, done);
    }
    // Closed before any throw, so the descriptor is not leaked; a read error takes precedence.
    const int closed = io.close(fd);
    if (e != 0)
        Fail(e, op, path_);
    if (closed != 0)
        Fail(closed, sys::FileOp::Close, path_);
    // Copies just the bytes read: an 8-byte file sets the amount and keeps both times.
    std::memcpy(&rec_, &read, done);
}

void Depozit::SetAmount(double amount) {
    rec_.amount = amount;
    Save();
}

void Depozit::SetDepositTime(int64_t time) {
    rec_.depositTime = time;
    Save();
}

void Depozit::SetClearTime(int64_t time) {
    rec_.clearTime = time;
    Save();
}

void Depozit::Save() {
    const sys::AtomicWriteResult r = sys::writeFileAtomically(sys::toUtf8(path_), &rec_, sizeof rec_);
    if (!r)
        Fail(r.error, r.op, path_);
}
