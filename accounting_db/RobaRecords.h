#pragma once
// The goods records: the master "Roba.dat" (year folder, 86 bytes, one per
// article of the business year) and the premises goods "RobaXX.dat"
// (company folder, 134 bytes, one per article a premises carries). A goods
// set reads both into one ROBAREC, master first.
#include <cstddef>
#include <cstdint>

#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
struct ROBA {
    int16_t deleted;             // +0  1 = deleted
    int16_t value2;              // +2  carried
    MLib::MString<15> code;      // +4  "Roba.idx"; a cleared record holds "0"
    MLib::MString<31> name;      // +19 first 7 characters key "Robanz.idx"
    MLib::MString<4> unit;       // +50
    int16_t tax;                 // +54 record in "Porez.dat"
    int16_t value56;             // +56 taken from the base article
    int32_t value58;             // +58 taken from the base article
    float value62;               // +62 taken from the base article
    float packageCount;          // +66 base units in one unit; 1.0 when cleared
    int32_t baseArticle;         // +70 master record of the base article; "Robapk.idx"
    int16_t useCount;            // +74 premises records pointing here
    int16_t baseIsoUnit;         // +76 record in "OsnJM.dat"
    float baseIsoQuantity;       // +78 base ISO units in one unit
    int32_t value82;             // +82 carried
};

struct ROBAOBJ {
    int16_t deleted;             // +0
    int32_t master;              // +2  record in "Roba.dat"; "RobaXX.idx"
    int32_t baseArticle;         // +6  premises record of the base article; "RobapkXX.idx"
    double price;                // +10 selling price
    int16_t ownPackagePrice;     // +18 the price at +20 is a package's own
    double packagePrice;         // +20
    unsigned char carried28[8];  // +28
    double purchasePrice;        // +36
    unsigned char value44[4];    // +44 from +84 of a purchase line; taken from the base
    float purchaseDiscount;      // +48 percent
    float value52;               // +52 taken from the base
    unsigned char carried56[4];  // +56
    int16_t value60;             // +60 taken from the base
    int16_t switch62;            // +62 1 when cleared; taken from the base
    unsigned char carried64[10]; // +64
    double value74;              // +74 divided by the package count in a package
    int32_t value82;             // +82 taken from the base
    double stock;                // +86
    double issuedWithoutStock;   // +94
    uint32_t lastPriceTurnover;  // +102 turnover number that last set the price
    unsigned char carried106[12];// +106
    double value118;             // +118 from +76 of a kind 12 line
    double costPerUnit;          // +126
};

struct ROBAREC {
    ROBA m;
    ROBAOBJ o;
};
#pragma pack(pop)

static_assert(sizeof(ROBA) == 86);
static_assert(offsetof(ROBA, code) == 4);
static_assert(offsetof(ROBA, name) == 19);
static_assert(offsetof(ROBA, unit) == 50);
static_assert(offsetof(ROBA, tax) == 54);
static_assert(offsetof(ROBA, value56) == 56);
static_assert(offsetof(ROBA, value58) == 58);
static_assert(offsetof(ROBA, value62) == 62);
static_assert(offsetof(ROBA, packageCount) == 66);
static_assert(offsetof(ROBA, baseArticle) == 70);
static_assert(offsetof(ROBA, useCount) == 74);
static_assert(offsetof(ROBA, baseIsoUnit) == 76);
static_assert(offsetof(ROBA, baseIsoQuantity) == 78);
static_assert(offsetof(ROBA, value82) == 82);

static_assert(sizeof(ROBAOBJ) == 134);
static_assert(offsetof(ROBAOBJ, master) == 2);
static_assert(offsetof(ROBAOBJ, baseArticle) == 6);
static_assert(offsetof(ROBAOBJ, price) == 10);
static_assert(offsetof(ROBAOBJ, ownPackagePrice) == 18);
static_assert(offsetof(ROBAOBJ, packagePrice) == 20);
static_assert(offsetof(ROBAOBJ, carried28) == 28);
static_assert(offsetof(ROBAOBJ, purchasePrice) == 36);
static_assert(offsetof(ROBAOBJ, value44) == 44);
static_assert(offsetof(ROBAOBJ, purchaseDiscount) == 48);
static_assert(offsetof(ROBAOBJ, value52) == 52);
static_assert(offsetof(ROBAOBJ, carried56) == 56);
static_assert(offsetof(ROBAOBJ, value60) == 60);
static_assert(offsetof(ROBAOBJ, switch62) == 62);
static_assert(offsetof(ROBAOBJ, carried64) == 64);
static_assert(offsetof(ROBAOBJ, value74) == 74);
static_assert(offsetof(ROBAOBJ, value82) == 82);
static_assert(offsetof(ROBAOBJ, stock) == 86);
static_assert(offsetof(ROBAOBJ, issuedWithoutStock) == 94);
static_assert(offsetof(ROBAOBJ, lastPriceTurnover) == 102);
static_assert(offsetof(ROBAOBJ, carried106) == 106);
static_assert(offsetof(ROBAOBJ, value118) == 118);
static_assert(offsetof(ROBAOBJ, costPerUnit) == 126);

static_assert(sizeof(ROBAREC) == 220);
static_assert(offsetof(ROBAREC, o) == 86);
