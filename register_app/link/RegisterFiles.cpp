/*
 * Applies journal changes to the register's own goods and customer files. The accounting tables
 * are opened once in the constructor and serve as the source for the copy calls, while the
 * removals touch only the register's files.
 */
#include "register_app/link/RegisterFiles.h"

#include "register_app/link/CustomerCopy.h"
#include "register_app/link/GoodsCopy.h"

namespace repl {

RegisterFilesTarget::RegisterFilesTarget(const DataLocation& premises, const DataLocation& partners,
                                         const std::u16string& dataFolder)
    : goods_(premises), taxes_(premises), registerGoods_(dataFolder), partners_(partners), customers_(dataFolder) {}

// The number selects one of four accounting tables, two for goods and two for partners. An unknown
// number gives 0, so it looks like an empty table and raises no error.
int RegisterFilesTarget::RecordCount(int table) {
    switch (table) {
    case journal_table::kGoodsMaster:
        return goods_.Main().GetRecordCount();
    case journal_table::kPremisesGoods:
        return goods_.Obj().GetRecordCount();
    case journal_table::kPartnerMaster:
        return partners_.Master().GetRecordCount();
    case journal_table::kCompanyPartners:
        return partners_.Company().GetRecordCount();
    default:
        return 0;
    }
}

void RegisterFilesTarget::CopyArticle(int n, bool fromMaster) {
    // Qualified so that the free function is called; the plain name would mean this member.
    repl::CopyArticle(n, fromMaster, goods_, taxes_, registerGoods_);
}

void RegisterFilesTarget::CopyCustomer(int n, bool fromMaster) {
    repl::CopyCustomer(n, fromMaster, partners_, customers_);
}

// Deletes by the accounting number, not by the record's position in the register's file.
void RegisterFilesTarget::RemoveArticle(int accountingNo) { registerGoods_.DeleteByAccountingNo(accountingNo); }

void RegisterFilesTarget::RemoveCustomer(int accountingNo) { customers_.DeleteByAccountingNo(accountingNo); }

}  // namespace repl
