#pragma once
// The download's target: the register's goods and customer files, filled
// from the accounting goods of the premises and the partners of the company.
#include <string>

#include "accounting_db/CKomitent.h"
#include "accounting_db/CPorez.h"
#include "accounting_db/CRobaSet.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/files/CTrobRb.h"
#include "register_app/link/JournalChanges.h"

namespace repl {

class RegisterFilesTarget : public ChangeTarget {
public:
    // premises: the accounting location with its premises; partners: the
    // company without premises, as the partner tables use it.
    RegisterFilesTarget(const DataLocation& premises, const DataLocation& partners, const std::u16string& dataFolder);

    int RecordCount(int table) override;
    void CopyArticle(int n, bool fromMaster) override;
    void CopyCustomer(int n, bool fromMaster) override;
    void RemoveArticle(int accountingNo) override;
    void RemoveCustomer(int accountingNo) override;

private:
    CRobaSet goods_;
    CPorez taxes_;
    CTrobRb registerGoods_;
    CKomitent partners_;
    CTrobKup customers_;
};

}  // namespace repl
