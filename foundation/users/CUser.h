#pragma once
// The register's users ("Uscfg.dat") and the user who is logged in. One
// object lives for the whole run; the file is open only while an operation
// needs it. The dialogs are installed as runners by the user interface, so
// the core holds no window and tests script them.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/mlib/MFile.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/scoped_hook.h"

namespace users {

// One node of the rights tree the rights dialog shows.
struct UserRightsEntry {
    int32_t level;        // 0 for a top node
    int32_t right;        // 0..319
    const char* caption;  // cp1250
};
// The Extra button of the user list: the record's 21-byte extra text (the
// callback may change it) and its name.
using ExtraButtonCallback = void (*)(char* extra, const char* name);

class CUser;
// Runs the login dialog modally while the users file is open.
using LoginRunner = std::function<void(CUser&)>;
// Runs the change-password dialog for a record while the file is open.
using ChangePasswordRunner = std::function<void(CUser&, int32_t record)>;
// Shows the user list while the file is open.
using UserListRunner = std::function<void(CUser&)>;

// Each returns the previous runner. With none installed nothing is shown and
// nobody logs in.
LoginRunner setLoginRunner(LoginRunner runner);
ChangePasswordRunner setChangePasswordRunner(ChangePasswordRunner runner);
UserListRunner setUserListRunner(UserListRunner runner);
using ScopedLoginRunner = sys::ScopedHook<LoginRunner, &setLoginRunner>;
using ScopedChangePasswordRunner = sys::ScopedHook<ChangePasswordRunner, &setChangePasswordRunner>;
using ScopedUserListRunner = sys::ScopedHook<UserListRunner, &setUserListRunner>;

class CUser {
public:
    static constexpr int kRightChangeOthersPassword = 318;
    static constexpr int kRightUserList = 317;

    CUser();
    virtual ~CUser();
    CUser(const CUser&) = delete;
    CUser& operator=(const CUser&) = delete;

    // "Uscfg.dat" in the data folder, shared, header mode; a missing file is
    // created empty with mode 0600 (it holds password transforms).
    void OpenFile();
    void CloseFile();
    bool IsFileOpen() const { return file_.IsOpen(); }

    // n < 1: nothing happens.
    void ReadRecord(int32_t n);
    void WriteRecord(int32_t n);
    // The working record as a new user under the name it holds, written at
    // the first deleted record or appended; its number.
    int32_t NewRecord();
    void Rewind() { cursor_ = 0; }
    bool NextActive(int32_t& n);
    int32_t CountActive();
    int32_t GetRecordCount() { return file_.GetRecordCount(); }

    bool HasRight(int bit) const;        // the logged-in copy
    bool RecordHasRight(int bit) const;  // the working record
    void SetRight(int bit);
    void ClearRight(int bit);

    // Nobody logged in (0) empties the logged-in copy: a failed login must
    // not leave the rights of the record the dialog read last.
    void RefreshLoggedIn();
    int32_t Login();
    void ChangePassword(int32_t n);

    // The working record, in clear; dialogs and the list edit it.
    USCFGREC& Record() { return work_; }
    const USCFGREC& Record() const { return work_; }
    const USCFGREC& LoggedInRecord() const { return loggedIn_; }
    int32_t GetLoggedInNo() const { return loggedInNo_; }
    std::u16string GetLoggedInName() const { return NameOf(loggedIn_); }
    // Only a successful login (or a host) changes it.
    void SetLoggedInNo(int32_t n) { loggedInNo_ = n; }

    // Host hooks; the register itself calls none of them.
    void Init();
    void SetLoggedInUser(int32_t n, bool refresh);
    void ChangeOwnPassword() { ChangePassword(loggedInNo_); }
    void ShowUserList();
    // The name of record n, empty when it is deleted.
    std::u16string GetUserName(int32_t n);
    void SetRightsTable(const UserRightsEntry* table, int32_t length);
    void SetExtraButton(ExtraButtonCallback callback, const char* caption);
    const UserRightsEntry* RightsTable() const { return rightsTable_; }
    int32_t RightsTableLength() const { return rightsTableLength_; }
    ExtraButtonCallback ExtraButton() const { return extraCallback_; }
    const std::u16string& ExtraButtonCaption() const { return extraCaption_; }
    bool AutoLogin() const { return autoLogin_ != 0; }

private:
    // Opens the file for the scope unless it is open already.
    class FileScope;

    USCFGREC loggedIn_{};
    int32_t loggedInNo_ = 0;
    USCFGREC work_{};
    MLib::MFile file_;
    int32_t cursor_ = 0;
    int32_t autoLogin_ = 0;
    const UserRightsEntry* rightsTable_ = nullptr;
    ExtraButtonCallback extraCallback_ = nullptr;
    std::u16string extraCaption_;
    int32_t rightsTableLength_ = 0;
};

}  // namespace users
