#pragma once
// The rights of one user as the tree of the host's rights table, and the
// cascade a check change runs: a granted right grants every right above it,
// a withdrawn one withdraws every right below it. The changes stay in the
// working record until Save.
#include <cstdint>
#include <string>
#include <vector>

namespace users {

class CUser;

class RightsLogic {
public:
    static constexpr char16_t kTitlePrefix[] = u"Prava - ";
    static constexpr int kLevels = 9;

    struct Node {
        int32_t right;  // -1: outside 0..319, the node has no check box
        std::u16string caption;
        int parent;  // index into Nodes(); -1 for a top node
        std::vector<int> children;
        bool checked;
    };

    // Reads the record into the working record and builds the tree from the
    // rights table. An entry whose level has no entry above it goes to the
    // top; a later entry of a level takes over as the parent of the next.
    RightsLogic(CUser& user, int32_t record);

    std::u16string Title() const;
    // In table order: a parent always comes before its children.
    const std::vector<Node>& Nodes() const { return nodes_; }

    // The node's check box now shows checked: the node and its ancestors are
    // granted. Unchecked: the node and all its descendants are withdrawn.
    void SetChecked(int node, bool checked);

    // Writes the working record as the record.
    void Save();

private:
    void Mark(int node, bool checked);
    void Withdraw(int node);

    CUser& user_;
    int32_t record_;
    std::vector<Node> nodes_;
};

}  // namespace users
