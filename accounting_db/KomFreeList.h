#pragma once
// The free list of the partner, card and VAT-return files: blank records
// filed under key 0 of an integer index, the lowest number reused first.
#include "accounting_db/IndexFile.h"

// The first key-0 entry leaves the list and gives the record; with none,
// the record after the last.
inline int TakeFreeRecord(IndexFile<int>& index, int count) {
    const int r = index.Find(0);
    if (r == 0)
        return count + 1;
    index.Remove(0, r);
    return r;
}
