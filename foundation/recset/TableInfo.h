#pragma once
// The table descriptors of the accounting database, one per table id: its
// level, document type, whether it lies in the company folder and whether it
// exists once per premises. Journal entries name tables by these ids.
#include <array>
#include <cstdint>

struct TableDescriptor {
    int32_t id;
    int32_t level;
    int32_t docType;        // 1 = a plain table
    int32_t companyFolder;  // the file lies in the company folder
    int32_t needsPremises;  // one file per premises
};

extern const std::array<TableDescriptor, 45> TableInfo;

// The first table with the document type (5 register receipts -> 7, 21
// price-level changes -> 16); 0 when none has it.
int16_t TableIdOfDocType(int docType);
