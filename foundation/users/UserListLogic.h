#pragma once
// What the user list decides, without widgets: which buttons it offers, the
// users it lists, and what "Novi", a label edit, "Obriši", "Prava" and
// "Extra" do to the users file. The dialog shows the texts a step returns in
// the standard box and acts on the selected item's record; record 0 (nothing
// selected) makes every step do nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/users/LoginLogic.h"

namespace users {

class CUser;

class UserListLogic {
public:
    static constexpr int kRightRights = 319;
    static constexpr char16_t kNewName[] = u"Novi";
    static constexpr char16_t kAdministratorNotDeleted[] = u"Administrator ne može biti obrisan";
    static constexpr char16_t kDeletePrefix[] = u"Brisanje - ";
    static constexpr char16_t kAdministratorHasAllRights[] = u"Administrator ima sva prava";
    static constexpr size_t kMaxNameBytes = 20;

    struct Buttons {
        bool rightsShown;      // a rights table is set
        bool passwordEnabled;  // the logged-in user has right 318
        bool rightsEnabled;    // ... right 319
        bool extraShown;       // an Extra callback is set
        std::u16string extraCaption;
    };

    // The users file must be open; fills the list.
    explicit UserListLogic(CUser& user);

    Buttons ButtonStates() const;

    // The active users in record order.
    const std::vector<UserChoice>& Items() const { return items_; }
    void Fill();

    // "Novi": a user of that name at the first deleted record (or appended),
    // listed last; the index of its item.
    size_t AddNew();

    // A label edit ended with text: the name now stored (its first 20 bytes
    // in code page 1250), or none when nothing changed (the Administrator, an
    // empty text, record 0); the item shows the one or keeps its text.
    std::optional<std::u16string> Rename(int32_t record, std::u16string_view text);

    struct Step {
        enum class Kind {
            Nothing,  // no record
            Refuse,   // show text, nothing else
            Ask,      // ask text with OK and Cancel; on OK call the step's follow-up
            Go,       // carry on
        } kind;
        std::u16string text;
    };
    // "Obriši", then Delete on OK: the deleted flag set and the list filled
    // again.
    Step DeleteStep(int32_t record);
    void Delete(int32_t record);
    // "Prava": Go means the record is in the working record and the rights
    // dialog may open for it.
    Step RightsStep(int32_t record);
    // "Extra": the callback may change the extra text, which is written back.
    void Extra(int32_t record);

private:
    CUser& user_;
    std::vector<UserChoice> items_;
};

}  // namespace users
