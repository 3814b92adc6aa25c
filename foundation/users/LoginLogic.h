#pragma once
// What the login and change-password dialogs decide, without widgets: the
// dialogs only gather the typed texts, show the message a step returns in
// the standard box and close when told.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace users {

class CUser;

struct UserChoice {
    int32_t record;
    std::u16string name;
};

// The active users in record order, as the login list shows them.
std::vector<UserChoice> ActiveUsers(CUser& user);

class LoginAttempt {
public:
    static constexpr int kMaxFailures = 3;
    static constexpr char16_t kWrongPassword[] = u"Neispravna lozinka";

    enum class Outcome {
        LoggedIn,  // the number is set; close with OK
        Retry,     // show kWrongPassword, stay open
        GiveUp,    // show kWrongPassword, close with OK, nobody new logged in
    };

    explicit LoginAttempt(CUser& user) : user_(user) {}
    // record 0 (nothing selected: an empty list) or a deleted record: a
    // wrong password.
    // The Administrator (record 1) also passes with the master password.
    Outcome Try(int32_t record, std::u16string_view password);
    int Failures() const { return failures_; }

private:
    CUser& user_;
    int failures_ = 0;
};

class PasswordChange {
public:
    static constexpr char16_t kTitlePrefix[] = u"Promena lozinke - ";
    static constexpr char16_t kWrongOldPassword[] = u"Pogrešna stara lozinka";
    static constexpr char16_t kMismatch[] = u"Unete lozinke su različite";

    // NotAllowed: the new password holds a character the stored form lacks
    // (kPasswordCharactersText says which may be used).
    enum class Outcome { Changed, WrongOldPassword, Mismatch, TooLong, NotAllowed };

    // Reads the record into the user's working record.
    PasswordChange(CUser& user, int32_t record);
    std::u16string Title() const;
    // The old password is not asked when the record has none, or when the
    // logged-in user may change others' passwords (right 318) and the record
    // is neither their own nor the Administrator's.
    bool AsksOldPassword() const { return asksOld_; }
    // Writes the new transform into the record only on Changed; nothing
    // else of the record changes.
    Outcome Submit(std::u16string_view oldPassword, std::u16string_view newPassword,
                   std::u16string_view confirmation);

private:
    CUser& user_;
    int32_t record_;
    bool asksOld_;
};

}  // namespace users
