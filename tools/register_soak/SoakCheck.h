#pragma once
// The soak's own reader of what the registers left: it parses the record and
// index files from their byte layouts (a 12-byte prefix of count, record size
// and header size, then the header block and the records; index pages as
// the B+-tree format lays them out) and includes none of the project's
// record or index headers, so a fault in those cannot hide itself here.
//
// It checks, against what every receipt says (SoakPlan.h):
// - each receipt a register counted in its own file is in the premises'
//   receipts exactly once by identity (register, issue time), fully posted;
// - each stored receipt holds its own lines: the right goods, quantities and
//   prices, on line records no other receipt names;
// - header totals and payments, the turnover under its posting number, the
//   stock of every article, every card receipt's debt once and the
//   customer's totals;
// - no turnover record is left without its keys or under a number no
//   receipt names;
// - every record file is whole and every index of the posting holds exactly
//   the keys of its records, in order, reachable from its root.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tools/register_soak/SoakPlan.h"

namespace soak {

struct CheckInput {
    std::filesystem::path companyFolder;                  // the accounting company folder ("001")
    std::map<int, std::filesystem::path> registerFolders;  // register -> its data folder
    World world;
};

// One count per kind of fault, with the first few cases of each spelled out.
class Findings {
public:
    void Add(const std::string& kind, const std::string& detail);
    void Note(const std::string& kind, int n = 1) { counts_[kind] += n; }
    int Count(const std::string& kind) const;
    const std::map<std::string, int>& Counts() const { return counts_; }
    const std::vector<std::string>& Details() const { return details_; }

private:
    std::map<std::string, int> counts_;
    std::map<std::string, int> shown_;
    std::vector<std::string> details_;
};

// The kinds that are faults; a run is clean when all of them are 0.
extern const std::vector<std::string> kFaultKinds;
// The kinds that only count (receipts expected, stored, ...).
extern const std::vector<std::string> kTallyKinds;

Findings Check(const CheckInput& input);

}  // namespace soak
