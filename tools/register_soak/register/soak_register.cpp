// One register of the soak: stores its receipts as the payment stores them
// (the receipt unsigned with its lines, then the signed header with the
// counter) in its own receipt file, and sends them up through the link
// after each one, until all of them are up. Started again after a kill or a
// power cut, it repairs its counter as the register's start-up does and goes
// on from the last receipt it counted.
//
// The driver reaches it through its file calls only: the shared power-cut
// model (--model), and a control page (--control) whose two int32 flags
// make the accounting folder full (writes fail with ENOSPC) or gone (every
// call on it fails, as a share that went away).
//
// --die-at N ends the process before its Nth call that changes a file (a
// create, write, truncation, reservation or name change), as a kill there
// would; --cut-at N cuts the model's power before its Nth change or sync;
// --fail-at N [--fail-calls K] [--fail-with gone|full] fails K calls on the
// accounting folder from its Nth change or sync there on: the driver's
// sweeps.
//
// Exit: 0 all receipts up; 3 a signed receipt whose lines are not whole
// holds the register (the register would show it and stop); 2 an error;
// 98 the power went (the model's seam); 99 it died at --die-at; 97 all up,
// but --fail-at was never reached.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CTrobHdrSet.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/Version.h"
#include "platform/sys/file_io.h"
#include "platform/sys/prompts.h"
#include "platform/sys/shared_power_cut.h"
#include "platform/sys/utf.h"
#include "register_app/link/CReplication.h"
#include "register_app/settings/CTrobConf.h"
#include "tools/register_soak/SoakPlan.h"

namespace {

constexpr int kHeld = 3;

// The accounting folder as the driver makes it: full, or gone. The sweep
// of errors makes it so for a few calls from its nth change or sync of a
// shared file on (--fail-at), the process living on: what a failed
// write-back leaves in memory meets the next update in the same process.
class ShareSeam final : public sys::FileIoWrapper {
public:
    enum class Failure { Gone, Full };

    ShareSeam(sys::FileIo& inner, std::string root, const volatile int32_t* flags)
        : FileIoWrapper(inner), root_(std::move(root)), flags_(flags) {}

    // Calls from the nth change or sync on fail as `failure` would make
    // them, `calls` of them (every call on the share counts).
    void FailAt(int nth, int calls, Failure failure) {
        failAt_ = nth;
        failCalls_ = calls;
        failure_ = failure;
    }
    bool FailReached() const { return points_ >= failAt_ && failAt_ > 0; }

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        const bool under = Under(path);
        if (under && GoneNow(false))
            return ENOENT;
        const int e = FileIoWrapper::open(path, mode, fd);
        if (e == 0 && under)
            shared_.push_back(fd);
        return e;
    }
    int close(int fd) override {
        std::erase(shared_, fd);
        return FileIoWrapper::close(fd);
    }
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        return Lost(fd, false) ? EIO : FileIoWrapper::pread(fd, buffer, n, offset, done);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        if (Lost(fd, true))
            return EIO;
        if (Full(fd)) {
            done = 0;
            return ENOSPC;
        }
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }
    int size(int fd, int64_t& length) override { return Lost(fd, false) ? EIO : FileIoWrapper::size(fd, length); }
    int truncate(int fd, int64_t length) override {
        if (Lost(fd, true))
            return EIO;
        int64_t now = 0;
        if (Full(fd) && FileIoWrapper::size(fd, now) == 0 && length > now)
            return ENOSPC;
        return FileIoWrapper::truncate(fd, length);
    }
    int sync(int fd) override { return Lost(fd, true) ? EIO : FileIoWrapper::sync(fd); }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        bool shared = false;
        for (int fd : fds)
            shared |= Shared(fd);
        if (shared && GoneNow(true)) {
            errors.assign(fds.size(), EIO);
            return EIO;
        }
        return FileIoWrapper::syncAll(fds, errors);
    }
    int reserve(int fd, int64_t offset, int64_t length) override {
        if (Lost(fd, true))
            return EIO;
        return Full(fd) ? ENOSPC : FileIoWrapper::reserve(fd, offset, length);
    }
    int setLock(int fd, sys::LockType type, int64_t start, int64_t length) override {
        if (type != sys::LockType::Unlock && Lost(fd, false))
            return EIO;
        return FileIoWrapper::setLock(fd, type, start, length);
    }
    int testLock(int fd, sys::LockType type, int64_t start, int64_t length, bool& conflict) override {
        return Lost(fd, false) ? EIO : FileIoWrapper::testLock(fd, type, start, length, conflict);
    }
    int rename(const std::string& from, const std::string& to, sys::RenameMode mode) override {
        return (Under(from) || Under(to)) && GoneNow(true) ? ENOENT : FileIoWrapper::rename(from, to, mode);
    }
    int link(const std::string& from, const std::string& to) override {
        return (Under(from) || Under(to)) && GoneNow(true) ? ENOENT : FileIoWrapper::link(from, to);
    }
    int remove(const std::string& path) override {
        return Under(path) && GoneNow(true) ? ENOENT : FileIoWrapper::remove(path);
    }
    int syncFolder(const std::string& folder) override {
        return Under(folder) && GoneNow(true) ? EIO : FileIoWrapper::syncFolder(folder);
    }

private:
    bool Under(const std::string& path) const { return path.compare(0, root_.size(), root_) == 0; }
    // Whether a call on the share finds it gone, counting the call: a
    // change or sync is a point of the sweep, and the failure window
    // counts calls down.
    bool GoneNow(bool point) {
        if (failing_ > 0)
            --failing_;
        if (point && failAt_ > 0 && ++points_ == failAt_)
            failing_ = failCalls_;
        return Gone();
    }
    bool Gone() const {
        return (flags_ && flags_[1] != 0) || (failing_ > 0 && failure_ == Failure::Gone);
    }
    bool Shared(int fd) const { return std::find(shared_.begin(), shared_.end(), fd) != shared_.end(); }
    bool Lost(int fd, bool point) { return Shared(fd) && GoneNow(point); }
    bool Full(int fd) const {
        return Shared(fd) && ((flags_ && flags_[0] != 0) || (failing_ > 0 && failure_ == Failure::Full));
    }

    std::string root_;
    const volatile int32_t* flags_;
    std::vector<int> shared_;
    int failAt_ = 0, failCalls_ = 0, points_ = 0, failing_ = 0;
    Failure failure_ = Failure::Gone;
};

// Ends the process before its nth change.
class DyingSeam final : public sys::FileIoWrapper {
public:
    static constexpr int kExitCode = 99;

    DyingSeam(sys::FileIo& inner, int dieAt) : FileIoWrapper(inner), dieAt_(dieAt) {}

    int open(const std::string& path, sys::OpenMode mode, int& fd) override {
        if (mode != sys::OpenMode::OpenExisting && ::access(path.c_str(), F_OK) != 0)
            Change();
        return FileIoWrapper::open(path, mode, fd);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        Change();
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }
    int truncate(int fd, int64_t length) override {
        Change();
        return FileIoWrapper::truncate(fd, length);
    }
    int reserve(int fd, int64_t offset, int64_t length) override {
        Change();
        return FileIoWrapper::reserve(fd, offset, length);
    }
    int rename(const std::string& from, const std::string& to, sys::RenameMode mode) override {
        Change();
        return FileIoWrapper::rename(from, to, mode);
    }
    int link(const std::string& from, const std::string& to) override {
        Change();
        return FileIoWrapper::link(from, to);
    }
    int remove(const std::string& path) override {
        Change();
        return FileIoWrapper::remove(path);
    }

private:
    void Change() {
        if (dieAt_ > 0 && ++changes_ == dieAt_)
            _exit(kExitCode);
    }

    int dieAt_;
    int changes_ = 0;
};

struct Options {
    std::string data, accounting, model, control;
    int registerNo = 0, receipts = 0, dieAt = 0, cutAt = 0, failAt = 0, failCalls = 1;
    bool failFull = false;
    soak::World world;
};

bool Parse(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--data")
            o.data = value;
        else if (key == "--accounting")
            o.accounting = value;
        else if (key == "--model")
            o.model = value;
        else if (key == "--control")
            o.control = value;
        else if (key == "--register")
            o.registerNo = std::stoi(value);
        else if (key == "--receipts")
            o.receipts = std::stoi(value);
        else if (key == "--die-at")
            o.dieAt = std::stoi(value);
        else if (key == "--cut-at")
            o.cutAt = std::stoi(value);
        else if (key == "--fail-at")
            o.failAt = std::stoi(value);
        else if (key == "--fail-calls")
            o.failCalls = std::stoi(value);
        else if (key == "--fail-with" && (value == "gone" || value == "full"))
            o.failFull = value == "full";
        else if (key == "--customer")
            o.world.customer = std::stoi(value);
        else if (key == "--articles") {
            size_t at = 0;
            for (int a = 0; a < soak::kArticles; ++a) {
                size_t used = 0;
                o.world.articles[a] = std::stoi(value.substr(at), &used);
                at += used + 1;
            }
        } else
            return false;
    }
    return !o.data.empty() && !o.accounting.empty() && o.registerNo > 0 && o.receipts > 0;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The receipt in the set's buffers, as the document holds it before Pay.
void Fill(CTrobHdrSet& set, const soak::Receipt& r, const soak::World& world) {
    set.Clear();
    set.Lines().Lines().clear();
    TROBHDR& h = set.Header();
    h.registerNo = static_cast<int16_t>(r.registerNo);
    h.issueTime = r.issueTime;
    h.transaction = r.kind == soak::Kind::CardRefund ? 1 : 0;
    h.cardCustomer = r.card ? world.customer : 0;
    h.total = static_cast<double>(r.totalCents) / 100;
    for (int e = 0; e < 8; ++e)
        h.payments[e] = static_cast<double>(r.paymentCents[e]) / 100;
    for (const soak::Line& l : r.lines) {
        set.Lines().Clear();
        TROBROP& line = set.Lines().Line();
        line.goods = world.articles[l.article];
        line.quantity = l.quantity;
        line.price = static_cast<double>(l.priceCents) / 100;
        line.taxLabel = soak::kTaxLabel;
        line.taxRate = soak::kTaxRate;
        set.Lines().StoreLine(false);
    }
}

// As the register's start: a signed last record past the counter is counted
// when its lines are whole; an unsigned one is taken back (the processor in
// this soak signs nothing it was not asked again). The next receipt number.
int Resume(CTrobHdrSet& set, int r) {
    const int n = set.GetRecordCount();
    if (n > set.GetReceiptCounter()) {
        TROBHDR last;
        set.ReadRecord(&last, n);
        const bool isSigned = last.issueTime != 0 && (last.processorTime != 0 || !last.GetInvoiceNo().empty());
        if (isSigned) {
            if (!set.LinesWhole(n)) {
                std::fprintf(stderr, "register %d: signed record %d has lines that are not whole\n", r, n);
                return -1;
            }
            set.GoTo(n);
            set.WriteWithCounter(n);
        } else if (last.issueTime != 0) {
            set.GoTo(n);
            set.Delete();
        }
    }
    int k = 0;
    for (int c = set.GetReceiptCounter(); c >= 1 && k == 0; --c) {
        TROBHDR h;
        set.ReadRecord(&h, c);
        k = soak::NumberOf(r, h.issueTime);
    }
    return k + 1;
}

int Run(const Options& o) {
    MLib::ResetAppFolders();
    const std::u16string data = sys::fromUtf8(o.data);
    MLib::SetCommandLineArgs({u"register", u"/H", data});
    MLib::ScopedVersionSource version([](std::u16string_view key) {
        return key == u"ProductVersion" ? std::u16string(u"2.0.0.0") : std::u16string();
    });
    sys::ScopedYesNoAsker no([](const std::u16string&) { return false; });
    CAcctDbContext context;

    CTrobConf conf(data);
    conf.rec.registerNo = static_cast<int16_t>(o.registerNo);
    conf.rec.companyId = soak::kCompany;
    conf.rec.premisesId = soak::kPremises;
    conf.SetAccountingPath(sys::fromUtf8(o.accounting));
    repl::CReplication link(conf);
    while (!link.AtRecordedLocation()) {
        link.Start();
        if (!link.AtRecordedLocation())
            Sleep(200);
    }

    CTrobHdrSet set(data, o.registerNo);
    int k = Resume(set, o.registerNo);
    if (k < 0)
        return kHeld;
    for (; k <= o.receipts; ++k) {
        const soak::Receipt r = soak::ReceiptOf(o.registerNo, k);
        Fill(set, r, o.world);
        // Stored unsigned before the processor is asked, then signed.
        const int n = set.Write();
        set.Header().processorTime = r.processorTime;
        set.Header().SetInvoiceNo(r.invoice);
        set.WriteWithCounter(n);
        link.Upload();
    }
    while (!link.Upload())
        Sleep(100);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: register_soak_register --data DIR --accounting YEAR_DIR --register N --receipts K "
                     "--articles A,B,C --customer C [--model DIR] [--control FILE] [--die-at N] [--cut-at N]\n"
                     "       [--fail-at N [--fail-calls K] [--fail-with gone|full]]\n");
        return 2;
    }
    const volatile int32_t* flags = nullptr;
    if (!o.control.empty()) {
        const int fd = ::open(o.control.c_str(), O_RDONLY);
        void* page = fd >= 0 ? ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
        if (page == MAP_FAILED) {
            std::perror(o.control.c_str());
            return 2;
        }
        flags = static_cast<const volatile int32_t*>(page);
    }
    std::optional<sys::SharedPowerCutFileIo> power;
    if (!o.model.empty()) {
        power.emplace(sys::posixFileIo(), o.model, sys::PowerGone::Exit);
        if (o.cutAt > 0)
            power->powerOffAt(o.cutAt);
    }
    sys::FileIo& below = power ? static_cast<sys::FileIo&>(*power) : sys::posixFileIo();
    ShareSeam share(below, o.accounting, flags);
    if (o.failAt > 0)
        share.FailAt(o.failAt, o.failCalls, o.failFull ? ShareSeam::Failure::Full : ShareSeam::Failure::Gone);
    DyingSeam die(share, o.dieAt);
    sys::ScopedFileIo scope(die);
    try {
        const int code = Run(o);
        return code == 0 && o.failAt > 0 && !share.FailReached() ? soak::kFailNotReached : code;
    } catch (const MLib::MFileException& e) {
        std::fprintf(stderr, "register %d: %s\n", o.registerNo, sys::toUtf8(e.ErrorMessage()).c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "register %d: %s\n", o.registerNo, e.what());
    }
    return 2;
}
