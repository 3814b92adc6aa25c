#pragma once
// The download's rules for the accounting side's change journal: which
// journal items change the register's goods and customer files, and how.
//
// Tables: 1 goods master, 2 goods of a premises, 4 partner master, 5 partner
// data of a company. Events: 4 added, 2 changed, 8 deleted, plus field bits
// (table 1: 0x10..0x80; table 2: 0x400, 0x800 for its prices; table 5: 0x40).
// An item naming a record past its table's end (the record was removed since)
// counts as deleted where it would be read: table 2 removes the goods of that
// accounting number, table 5 the customer, tables 1 and 4 copy nothing. So a
// removed record never stops the download at the same item at every poll.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/recset/CLog.h"

namespace repl {

// The register's goods and customer files as the download changes them.
class ChangeTarget {
public:
    virtual ~ChangeTarget() = default;
    // Records the accounting table (1, 2, 4 or 5) holds now.
    virtual int RecordCount(int table) = 0;
    // Copies the goods or customer of accounting record n: from the master
    // table (1, 4) or from the premises goods / company partner data (2, 5).
    virtual void CopyArticle(int n, bool fromMaster) = 0;
    virtual void CopyCustomer(int n, bool fromMaster) = 0;
    // Removes the register's goods or customer of this accounting record
    // number (premises goods, company partner data).
    virtual void RemoveArticle(int accountingNo) = 0;
    virtual void RemoveCustomer(int accountingNo) = 0;
};

namespace journal_table {
constexpr int kGoodsMaster = 1;
constexpr int kPremisesGoods = 2;
constexpr int kPartnerMaster = 4;
constexpr int kCompanyPartners = 5;
}  // namespace journal_table

// Applies the items in order. reached is raised to each item's entry number
// once the item is handled, so after an exception it names the last one done.
void ApplyChanges(const std::vector<LogChange>& items, int company, int premises, ChangeTarget& target,
                  int32_t& reached);

}  // namespace repl
