/*
 * Ties the record engine to OsnJM.dat, where the search starts from the first blank record, and
 * describes its one column.
 */
#include "accounting_db/COsnJed.h"

COsnJed::COsnJed(const DataLocation& location) : RecSetLOGT<ISO_MERA>(kTableId, location) {
    OpenFile(u"OsnJM.dat", false);
    SetSearch(kSearchOn, kFirstBlank);
    Clear();
}

const ColumnSet& COsnJed::Columns() {
    static const std::vector<RecSetColumn> columns = {{u"Mera", 20, 4, u"Osn. jedinica mere"}};
    static const ColumnSet set(1, &columns);
    return set;
}
