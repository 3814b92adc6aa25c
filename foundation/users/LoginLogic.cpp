/*
 * Turns typed logins and password changes into outcomes, using the single working record that
 * CUser holds. ReadRecord loads a record there, the checks compare its password field with the
 * transform of the typed text, and a successful change goes back through WriteRecord. Listing,
 * login and change share that record, so each step depends on which record was read last.
 */
#include "foundation/users/LoginLogic.h"

#include "foundation/users/CUser.h"
#include "foundation/users/MasterPassword.h"

namespace users {

std::vector<UserChoice> ActiveUsers(CUser& user) {
    std::vector<UserChoice> list;
    // The cursor lives in CUser, so an earlier pass may have left it midway; without the rewind
    // the list could miss users.
    user.Rewind();
    int32_t n = 0;
    while (user.NextActive(n))
        list.push_back({n, NameOf(user.Record())});
    return list;
}

LoginAttempt::Outcome LoginAttempt::Try(int32_t record, std::u16string_view password) {
    if (record >= 1) {
        user_.ReadRecord(record);
        // A password with a character the stored form lacks matches nothing.
        const std::optional<std::string> transform = UserPasswordTransform(password);
        // A record deleted since the list was filled is nobody.
        if (user_.Record().deleted == 0 && transform &&
            (PasswordFieldMatches(user_.Record().password, *transform) ||
             (record == 1 && IsAdminMasterPassword(*transform)))) {
            user_.SetLoggedInNo(record);
            return Outcome::LoggedIn;
        }
    }
    // The failure is counted before the test: the first two give Retry, the third GiveUp.
    return ++failures_ >= kMaxFailures ? Outcome::GiveUp : Outcome::Retry;
}

PasswordChange::PasswordChange(CUser& user, int32_t record) : user_(user), record_(record) {
    user_.ReadRecord(record_);
    const int32_t self = user_.GetLoggedInNo();
    const bool mayChangeOthers = user_.HasRight(CUser::kRightChangeOthersPassword) && record_ != self && record_ != 1;
    // A holder of right 318 logged in as record 5 changes record 7 unasked, but must give the old
    // password for records 5 and 1 if they have one.
    asksOld_ = HasPassword(user_.Record()) && !mayChangeOthers;
}

std::u16string PasswordChange::Title() const {
    return kTitlePrefix + NameOf(user_.Record());
}

PasswordChange::Outcome PasswordChange::Submit(std::u16string_view oldPassword, std::u16string_view newPassword,
                                               std::u16string_view confirmation) {
    if (newPassword.size() > kMaxPasswordBytes)
        return Outcome::TooLong;
    const std::optional<std::string> fresh = UserPasswordTransform(newPassword);
    if (!fresh)
        return Outcome::NotAllowed;
    if (asksOld_) {
        const std::optional<std::string> old = UserPasswordTransform(oldPassword);
        const bool masterAllowed = old && user_.GetLoggedInNo() == 1 && IsAdminMasterPassword(*old);
        if (!old || (!PasswordFieldMatches(user_.Record().password, *old) && !masterAllowed))
            return Outcome::WrongOldPassword;
    }
    if (newPassword != confirmation)
        return Outcome::Mismatch;
    // An empty new password has an empty transform, so only a NUL is stored and the record has no
    // password. The whole working record is written next, so no other record may be read between
    // construction and here.
    UserPasswordTransform(newPassword, user_.Record().password, sizeof user_.Record().password);
    user_.WriteRecord(record_);
    return Outcome::Changed;
}

}  // namespace users
