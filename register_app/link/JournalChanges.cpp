/*
 * Walks journal items in order and turns those of the given company into copy or remove calls on
 * the target. The table number picks the rule, the event bits decide whether it acts, and the
 * target's current record count tells whether the record can still be read.
 */
#include "register_app/link/JournalChanges.h"

#include <algorithm>

namespace repl {

void ApplyChanges(const std::vector<LogChange>& items, int company, int premises, ChangeTarget& target,
                  int32_t& reached) {
    using namespace journal_table;
    for (const LogChange& item : items) {
        const LOG& e = item.record;
        const int event = static_cast<uint16_t>(e.event);
        const int n = e.record;
        auto exists = [&](int table) { return n >= 1 && n <= target.RecordCount(table); };
        if (e.company == company) {
            switch (e.table) {
            case kGoodsMaster:
                // A plain added event, 4, has none of these bits and copies nothing here.
                if ((event & 0xF0) && exists(kGoodsMaster))
                    target.CopyArticle(n, true);
                break;
            case kPremisesGoods:
                if (e.premises != premises)
                    break;
                if (event & log_event::kDeleted)
                    target.RemoveArticle(n);
                // Event 12 (deleted and added) removes the goods, then copies them again if the
                // record exists; if not, the earlier removal is not repeated.
                if (event & (log_event::kAdded | 0x400 | 0x800)) {
                    if (exists(kPremisesGoods))
                        target.CopyArticle(n, false);
                    else if (!(event & log_event::kDeleted))
                        target.RemoveArticle(n);
                }
                break;
            case kPartnerMaster:
                if (exists(kPartnerMaster))
                    target.CopyCustomer(n, true);
                break;
            case kCompanyPartners:
                if (event & 0x40) {
                    if (exists(kCompanyPartners))
                        target.CopyCustomer(n, false);
                    else
                        target.RemoveCustomer(n);
                }
                break;
            default:
                break;
            }
        }
        // Items of other companies or tables raise it too, so they are passed for good.
        reached = std::max(reached, item.recNo);
    }
}

}  // namespace repl
