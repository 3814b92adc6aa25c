#pragma once
// The units of measure goods may carry, "OsnJM.dat" in the year folder
// (table 38, journaled). The engine does all the work; a new unit takes the
// lowest blank record.
#include "accounting_db/IsoMeraRecord.h"
#include "foundation/recset/RecSetLOGT.h"

class COsnJed : public RecSetLOGT<ISO_MERA> {
public:
    static constexpr int16_t kTableId = 38;

    explicit COsnJed(const DataLocation& location);

    const char16_t* GetShortName() const override { return u"Osn. jedinica mere"; }
    const char16_t* GetLongName() const override { return u"Osnovna jedinica mere"; }
    const ColumnSet& GetColumns() const override { return Columns(); }
    static const ColumnSet& Columns();
};
