/*
 * Carries out the user list's actions on the users file, mostly by reading a record into CUser's
 * working record, changing it there and writing it back whole. The list is a copy in memory: Fill
 * rebuilds it from the file, while AddNew and Rename adjust it directly. DeleteStep and RightsStep
 * only decide what the dialog does next and write nothing.
 */
#include "foundation/users/UserListLogic.h"

#include <algorithm>
#include <cstring>

#include "foundation/mlib/Cp1250.h"
#include "foundation/users/CUser.h"

namespace users {

UserListLogic::UserListLogic(CUser& user) : user_(user) { Fill(); }

UserListLogic::Buttons UserListLogic::ButtonStates() const {
    // Both rights are tested on the logged-in copy, so reading other records into the working
    // record does not alter the buttons.
    return {
        user_.RightsTable() != nullptr,
        user_.HasRight(CUser::kRightChangeOthersPassword),
        user_.HasRight(kRightRights),
        user_.ExtraButton() != nullptr,
        user_.ExtraButtonCaption(),
    };
}

void UserListLogic::Fill() { items_ = ActiveUsers(user_); }

size_t UserListLogic::AddNew() {
    USCFGREC& r = user_.Record();
    std::memset(r.name, 0, sizeof r.name);
    const std::string name = MLib::Utf16ToCp1250(kNewName);
    std::memcpy(r.name, name.data(), name.size());
    const int32_t n = user_.NewRecord();
    // The item goes last even when the user took over a low deleted number; the next Fill puts it
    // in record order.
    items_.push_back({n, kNewName});
    return items_.size() - 1;
}

std::optional<std::u16string> UserListLogic::Rename(int32_t record, std::u16string_view text) {
    if (record < 2 || text.empty())
        return std::nullopt;
    user_.ReadRecord(record);
    std::string name = MLib::Utf16ToCp1250(text);
    // The cut is made after conversion, so it counts stored bytes, and the 21st byte of the
    // cleared field stays NUL.
    name.resize(std::min(name.size(), kMaxNameBytes));
    USCFGREC& r = user_.Record();
    // Without clearing, "Ana" written over "Marija" would read back as "Anaija".
    std::memset(r.name, 0, sizeof r.name);
    std::memcpy(r.name, name.data(), name.size());
    user_.WriteRecord(record);
    std::u16string stored = NameOf(r);
    for (UserChoice& item : items_)
        if (item.record == record)
            item.name = stored;
    return stored;
}

UserListLogic::Step UserListLogic::DeleteStep(int32_t record) {
    if (record < 1)
        return {Step::Kind::Nothing, {}};
    if (record == 1)
        return {Step::Kind::Refuse, kAdministratorNotDeleted};
    user_.ReadRecord(record);
    return {Step::Kind::Ask, kDeletePrefix + NameOf(user_.Record())};
}

void UserListLogic::Delete(int32_t record) {
    if (record < 2)
        return;
    // Read again, since the working record may have changed while the question was open. Only the
    // flag is set; the other fields stay as read.
    user_.ReadRecord(record);
    user_.Record().deleted = 1;
    user_.WriteRecord(record);
    Fill();
}

UserListLogic::Step UserListLogic::RightsStep(int32_t record) {
    if (record < 1)
        return {Step::Kind::Nothing, {}};
    if (record == 1)
        return {Step::Kind::Refuse, kAdministratorHasAllRights};
    user_.ReadRecord(record);
    return {Step::Kind::Go, {}};
}

void UserListLogic::Extra(int32_t record) {
    const ExtraButtonCallback callback = user_.ExtraButton();
    if (record < 1 || !callback)
        return;
    user_.ReadRecord(record);
    USCFGREC& r = user_.Record();
    // The callback takes C texts: the name goes as a terminated copy, since a
    // name of a foreign writer may fill all 21 bytes.
    const std::string name(FieldText(r.name));
    // The callback edits the working record's field in place, so it must keep within 21 bytes.
    callback(r.extra, name.c_str());
    user_.WriteRecord(record);
}

}  // namespace users
