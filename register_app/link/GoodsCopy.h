#pragma once
// Goods from the accounting database into the register's "TrRb.dat": the
// premises goods records with their master's code, name, unit and tax.
#include "accounting_db/CPorez.h"
#include "accounting_db/CRobaSet.h"
#include "register_app/files/CTrobRb.h"

namespace repl {

// The register's record of the accounting goods: the package's own price
// (+20) when the premises record is a package (+6) with its own price (+18),
// else the selling price (+10); the tax label and rate of the master's tax.
void FillGoods(RbRecord& rec, const ROBAREC& goods, int premisesRecord, CPorez& taxes);

// Copies the goods of goods master n (fromMaster) or of premises goods
// record n; the premises record number written, 0 when nothing was (a
// deleted record, or goods the premises does not keep).
int CopyArticle(int n, bool fromMaster, CRobaSet& goods, CPorez& taxes, CTrobRb& register_);

// All goods (full) or those of premises records past the register's record
// count, behind a progress window. A full copy reads every record first and
// empties and refills the register's file only once all are read: a share
// lost while reading leaves the register's goods as they were.
void CopyGoods(bool full, CRobaSet& goods, CPorez& taxes, CTrobRb& register_);

}  // namespace repl
