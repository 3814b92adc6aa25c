/*
 * Builds a tree from the flat rights table and keeps each changed check mark in step with the
 * right's bit in CUser's working record. Granting walks up through the parents, withdrawing walks
 * down through the children, and both pass through nodes without a check box. Save writes the
 * working record as it stands, so no other record may be read there after construction.
 */
#include "foundation/users/RightsLogic.h"

#include <array>

#include "foundation/mlib/Cp1250.h"
#include "foundation/users/CUser.h"

namespace users {

RightsLogic::RightsLogic(CUser& user, int32_t record) : user_(user), record_(record) {
    user_.ReadRecord(record_);
    const UserRightsEntry* table = user_.RightsTable();
    const int32_t length = table ? user_.RightsTableLength() : 0;
    // Holds the index of the latest node at each level, -1 while there is none. Levels 0, 1, 1, 0,
    // 1 give the parents -1, 0, 0, -1, 3.
    std::array<int, kLevels> lastAt;
    lastAt.fill(-1);
    for (int32_t i = 0; i < length; ++i) {
        const UserRightsEntry& e = table[i];
        const bool levelKnown = e.level >= 0 && e.level < kLevels;
        const int parent = levelKnown && e.level > 0 ? lastAt[e.level - 1] : -1;
        const bool hasBox = e.right >= 0 && e.right < kRightCount;
        const int index = static_cast<int>(nodes_.size());
        nodes_.push_back({hasBox ? e.right : -1,
                          e.caption ? MLib::Cp1250ToUtf16(e.caption) : std::u16string(),
                          parent,
                          {},
                          hasBox && user_.RecordHasRight(e.right)});
        if (parent >= 0)
            nodes_[parent].children.push_back(index);
        if (levelKnown)
            lastAt[e.level] = index;
    }
}

std::u16string RightsLogic::Title() const { return kTitlePrefix + NameOf(user_.Record()); }

void RightsLogic::Mark(int node, bool checked) {
    Node& n = nodes_[node];
    if (n.right < 0)
        return;
    n.checked = checked;
    if (checked)
        user_.SetRight(n.right);
    else
        user_.ClearRight(n.right);
}

void RightsLogic::Withdraw(int node) {
    Mark(node, false);
    // The recursion ends because a child's index is higher than its parent's.
    for (int child : nodes_[node].children)
        Withdraw(child);
}

void RightsLogic::SetChecked(int node, bool checked) {
    if (node < 0 || node >= static_cast<int>(nodes_.size()))
        return;
    if (!checked) {
        Withdraw(node);
        return;
    }
    for (int n = node; n >= 0; n = nodes_[n].parent)
        Mark(n, true);
}

void RightsLogic::Save() { user_.WriteRecord(record_); }

}  // namespace users
