#pragma once
// A set whose record joins two files: the master part in the year folder and
// the part of a company or premises. The parts read, write and delete
// themselves, so the single-file calls of CMySet do nothing here; the set
// works through its own GoTo..., Write and Delete... calls.
#include "foundation/recset/CMySet.h"

class CTwoPartSet : public CMySet {
public:
    using CMySet::CMySet;

    int GetRecordCount() override { return 0; }
    bool IsEmptyRecord(const void*) override { return false; }
    void MarkDeleted() override {}
    void GoTo(int) override {}
    int ReadRecord(void*, int) override { return 0; }
    void Delete() override {}
};
