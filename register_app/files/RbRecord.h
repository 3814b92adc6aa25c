#pragma once
// A goods record of the register's own goods file "TrRb.dat" (data folder):
// header-mode record file, record size 93, no header block. Written only by
// the accounting link's copies; the till reads it by code.
//
// Texts are code page 1250 and read bounded by their width (a file from
// another program may lack the terminator).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
struct RbRecord {
    int16_t deleted;               // +0  0 live, 1 deleted (on the free list)
    MLib::MString<15> code;        // +2  at most 14 characters; key of "TrRbEan.idx"
    MLib::MString<31> name;        // +17
    MLib::MString<23> reserved;    // +48 always empty
    MLib::MString<4> unit;         // +71 unit of measure
    double price;                  // +75 unit price, 2 decimals
    int16_t taxLabel;              // +83 position of the tax label in the accounting label list
    float taxRate;                 // +85 percent
    int32_t accountingNo;          // +89 accounting record number; key of "TrRbRx.idx"

    bool IsDeleted() const { return deleted != 0; }
    std::u16string GetCode() const { return code.ToUtf16(); }
    std::u16string GetName() const { return name.ToUtf16(); }
    std::u16string GetUnit() const { return unit.ToUtf16(); }
    double GetPrice() const { return price; }
    int GetTaxLabel() const { return taxLabel; }
    float GetTaxRate() const { return taxRate; }
    int32_t GetAccountingNo() const { return accountingNo; }

    // Texts are cut to the field's width less its terminator.
    void SetCode(std::u16string_view text) { code = text; }
    void SetName(std::u16string_view text) { name = text; }
    void SetUnit(std::u16string_view text) { unit = text; }
    void SetPrice(double value) { price = value; }
    void SetTaxLabel(int value) { taxLabel = static_cast<int16_t>(value); }
    void SetTaxRate(float value) { taxRate = value; }
    void SetAccountingNo(int32_t value) { accountingNo = value; }
};
#pragma pack(pop)

static_assert(sizeof(RbRecord) == 93);
static_assert(offsetof(RbRecord, deleted) == 0);
static_assert(offsetof(RbRecord, code) == 2);
static_assert(offsetof(RbRecord, name) == 17);
static_assert(offsetof(RbRecord, reserved) == 48);
static_assert(offsetof(RbRecord, unit) == 71);
static_assert(offsetof(RbRecord, price) == 75);
static_assert(offsetof(RbRecord, taxLabel) == 83);
static_assert(offsetof(RbRecord, taxRate) == 85);
static_assert(offsetof(RbRecord, accountingNo) == 89);
