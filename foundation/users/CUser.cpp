/*
 * Keeps user records in a shared file and tracks who is logged in. Records pass through work_, the
 * single working record, while loggedIn_ is a separate copy that answers HasRight. Operations that
 * need the file hold a FileScope, and the dialogs are reached through replaceable runners. Init
 * decides at the start whether Login may skip its dialog once.
 */
#include "foundation/users/CUser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <exception>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/Cp1250.h"
#include "platform/sys/utf.h"

namespace users {
namespace {

// A local static is built on first use, so a runner can be installed during static initialisation
// as well.
LoginRunner& TheLoginRunner() {
    static LoginRunner r;
    return r;
}
ChangePasswordRunner& TheChangePasswordRunner() {
    static ChangePasswordRunner r;
    return r;
}
UserListRunner& TheUserListRunner() {
    static UserListRunner r;
    return r;
}

// Hands back the previous runner so that the caller can restore it later.
template <class F>
F Swap(F& slot, F next) {
    F old = std::move(slot);
    slot = std::move(next);
    return old;
}

// Right 10 is bit 2 of byte 1. Numbers out of range count as not granted.
bool TestBit(const uint8_t (&rights)[40], int bit) {
    return bit >= 0 && bit < kRightCount && (rights[bit / 8] >> (bit % 8)) & 1;
}

}  // namespace

LoginRunner setLoginRunner(LoginRunner r) { return Swap(TheLoginRunner(), std::move(r)); }
ChangePasswordRunner setChangePasswordRunner(ChangePasswordRunner r) {
    return Swap(TheChangePasswordRunner(), std::move(r));
}
UserListRunner setUserListRunner(UserListRunner r) { return Swap(TheUserListRunner(), std::move(r)); }

// Opens the file only if it is not open yet, and closes only what it opened, so scopes can nest
// and the outermost one decides.
class CUser::FileScope {
public:
    explicit FileScope(CUser& u)
        : user_(u), opened_(!u.IsFileOpen()), unwinding_(std::uncaught_exceptions()) {
        if (opened_)
            user_.OpenFile();
    }
    // A close failure is thrown, unless another error is already passing.
    ~FileScope() noexcept(false) {
        if (!opened_)
            return;
        // Compared with the count at construction, because a scope may itself be created during
        // unwinding. A second exception thrown then would end the program.
        if (std::uncaught_exceptions() > unwinding_) {
            try {
                user_.CloseFile();
            } catch (...) {
            }
            return;
        }
        user_.CloseFile();
    }

private:
    CUser& user_;
    bool opened_;
    int unwinding_;
};

CUser::CUser() = default;
CUser::~CUser() = default;

void CUser::OpenFile() {
    const std::u16string path = MLib::GetDataFolder().Text() + u"/" + kUsersFileName;
    // Created here first, so the file never exists with wider rights.
    const int fd = ::open(sys::toUtf8(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    file_.Open(nullptr, kUsersFileName, kUserRecordSize, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
}

void CUser::CloseFile() { file_.Close(); }

// Records count from 1; a smaller number leaves work_ untouched. The name and extra fields are
// scrambled in the file and plain in work_.
void CUser::ReadRecord(int32_t n) {
    if (n < 1)
        return;
    file_.ReadRecord(&work_, n);
    UnscrambleField(work_.name);
    UnscrambleField(work_.extra);
}

void CUser::WriteRecord(int32_t n) {
    if (n < 1)
        return;
    // Scrambles a copy so that work_ stays readable for the caller.
    USCFGREC copy = work_;
    ScrambleField(copy.name);
    ScrambleField(copy.extra);
    file_.WriteRecord(&copy, n);
}

// Stores the prepared work_ in the first deleted slot, or after the last record: with 5 records
// and the third deleted it returns 3, with none deleted 6. Password and rights start out cleared,
// so they must be set afterwards.
int32_t CUser::NewRecord() {
    const USCFGREC prepared = work_;
    const int32_t count = file_.GetRecordCount();
    int32_t n = count + 1;
    USCFGREC probe;
    for (int32_t i = 1; i <= count; ++i) {
        file_.ReadRecord(&probe, i);
        if (probe.deleted != 0) {
            n = i;
            break;
        }
    }
    work_ = prepared;
    work_.deleted = 0;
    std::memset(work_.password, 0, sizeof work_.password);
    std::memset(work_.rights, 0, sizeof work_.rights);
    std::memset(work_.extra, 0, sizeof work_.extra - 1);  // byte 100 stays
    WriteRecord(n);
    return n;
}

// Continues after cursor_ and leaves the record found in work_. The cursor stays at the end after
// a false result and has to be set back before another pass.
bool CUser::NextActive(int32_t& n) {
    const int32_t count = file_.GetRecordCount();
    while (cursor_ < count) {
        ReadRecord(++cursor_);
        if (work_.deleted == 0) {
            n = cursor_;
            return true;
        }
    }
    return false;
}

// Overwrites work_ with the last record read.
int32_t CUser::CountActive() {
    const int32_t count = file_.GetRecordCount();
    int32_t active = 0;
    for (int32_t i = 1; i <= count; ++i) {
        ReadRecord(i);
        active += work_.deleted == 0;
    }
    return active;
}

// Asks the logged-in user's copy, whereas RecordHasRight asks the working record.
bool CUser::HasRight(int bit) const { return TestBit(loggedIn_.rights, bit); }
bool CUser::RecordHasRight(int bit) const { return TestBit(work_.rights, bit); }

// Changes work_ alone; WriteRecord stores it, and a logged-in user's copy follows only with
// RefreshLoggedIn.
void CUser::SetRight(int bit) {
    if (bit >= 0 && bit < kRightCount)
        work_.rights[bit / 8] |= static_cast<uint8_t>(1u << (bit % 8));
}

void CUser::ClearRight(int bit) {
    if (bit >= 0 && bit < kRightCount)
        work_.rights[bit / 8] &= static_cast<uint8_t>(~(1u << (bit % 8)));
}

// Needs the file open when someone is logged in, and overwrites work_. Without a user the copy is
// emptied, which removes all rights.
void CUser::RefreshLoggedIn() {
    if (loggedInNo_ < 1) {
        loggedIn_ = USCFGREC{};
        return;
    }
    ReadRecord(loggedInNo_);
    loggedIn_ = work_;
}

int32_t CUser::Login() {
    // The flag from Init is used up here, so the next call runs the login dialog.
    if (autoLogin_) {
        autoLogin_ = 0;
        return 1;
    }
    {
        FileScope open(*this);
        if (TheLoginRunner())
            TheLoginRunner()(*this);
        RefreshLoggedIn();
    }
    return loggedInNo_;
}

void CUser::ChangePassword(int32_t n) {
    FileScope open(*this);
    if (TheChangePasswordRunner())
        TheChangePasswordRunner()(*this, n);
}

void CUser::Init() {
    FileScope open(*this);
    const int32_t active = CountActive();
    autoLogin_ = 0;
    // With no active user record 1 is written afresh as an administrator with all right bits set
    // and no password, and the first Login returns it.
    if (active == 0) {
        work_ = USCFGREC{};
        const char name[] = "Administrator";
        std::memcpy(work_.name, name, sizeof name);
        std::memset(work_.rights, 0xFF, sizeof work_.rights);
        WriteRecord(1);
        loggedInNo_ = 1;
        autoLogin_ = 1;
    } else if (active == 1) {
        ReadRecord(1);
        if (work_.deleted == 0 && !HasPassword(work_)) {
            loggedInNo_ = 1;
            autoLogin_ = 1;
        }
    } else {
        loggedInNo_ = 0;
    }
    RefreshLoggedIn();
}

void CUser::SetLoggedInUser(int32_t n, bool refresh) {
    loggedInNo_ = n;
    if (refresh)
        RefreshLoggedIn();
}

void CUser::ShowUserList() {
    if (!HasRight(kRightUserList))
        return;
    FileScope open(*this);
    if (TheUserListRunner())
        TheUserListRunner()(*this);
}

std::u16string CUser::GetUserName(int32_t n) {
    // The working record may be an edit in progress: it survives the read,
    // also when the read fails.
    struct Keep {
        USCFGREC& work;
        const USCFGREC kept;
        ~Keep() { work = kept; }
    } keep{work_, work_};
    // Declared after keep and so destroyed before it: the file is closed first, and work_ is
    // restored even if closing throws.
    FileScope open(*this);
    ReadRecord(n);
    // For n below 1 nothing was read and work_ is still the caller's record, hence the extra test.
    return n >= 1 && work_.deleted == 0 ? NameOf(work_) : std::u16string();
}

// Keeps the pointer, not a copy, so the table must outlive its use here.
void CUser::SetRightsTable(const UserRightsEntry* table, int32_t length) {
    rightsTable_ = table;
    rightsTableLength_ = length;
}

void CUser::SetExtraButton(ExtraButtonCallback callback, const char* caption) {
    extraCallback_ = callback;
    extraCaption_ = caption ? MLib::Cp1250ToUtf16(caption) : std::u16string();
}

}  // namespace users
