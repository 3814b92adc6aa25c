/*
 * Fixes the byte layout of one debt record and the four rules that generic record code applies to
 * it through RecordRules. The partner number alone decides whether a record is blank: deleting
 * clears it and an empty record starts with it at 0, so a new debt stays blank until its partner
 * is filled in.
 */
#pragma once
// A supplier debt of "DobZad.dat" (company folder): 170 bytes, blank when its
// partner is 0. A new debt is of kind 3 and dated on the default document date.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/mlib/DTime.h"
#include "foundation/mlib/MString.h"
#include "foundation/recset/DataUtilities.h"
#include "foundation/recset/RecordRules.h"

#pragma pack(push, 1)
// Packing to 1 leaves no padding: amount begins at 102, which is no multiple of 8, so its address
// must not be used as an ordinary double pointer.
struct DOBZAD {
    int32_t partner;             // +0   company partner record; 0 = blank
    int16_t kind;                // +4
    int32_t premises;            // +6
    int16_t sort;                // +10
    int32_t stamp;               // +12  card entry id
    int32_t calculation;         // +16
    MLib::MString<21> description;  // +20
    MLib::MString<10> debtNumber;   // +41
    MLib::MString<15> deliveryNote; // +51
    MLib::MString<15> invoice;      // +66
    MLib::MString<21> reference;    // +81
    double amount;               // +102
    int32_t date;                // +110 MLib::DTime
    int32_t dueDate;             // +114 MLib::DTime
    int16_t paid;                // +118
    int32_t cardRecord;          // +120
    int16_t kepu;                // +124
    int32_t postingCode;         // +126
    int16_t vatBook;             // +130
    double vatBase;              // +132
    double vat;                  // +140
    int16_t vatKind;             // +148
    int32_t voucher;             // +150
    double free1;                // +154
    double free2;                // +162
};
#pragma pack(pop)
static_assert(sizeof(DOBZAD) == 170);
static_assert(offsetof(DOBZAD, kind) == 4);
static_assert(offsetof(DOBZAD, description) == 20);
static_assert(offsetof(DOBZAD, amount) == 102);
static_assert(offsetof(DOBZAD, date) == 110);
static_assert(offsetof(DOBZAD, dueDate) == 114);
static_assert(offsetof(DOBZAD, voucher) == 150);
static_assert(offsetof(DOBZAD, free2) == 162);

template <>
struct RecordRules<DOBZAD> {
    static bool IsBlank(const DOBZAD& r) { return r.partner == 0; }
    // The other fields keep their old values, so a deleted record is blank yet need not be Same as
    // an empty one.
    static void MarkDeleted(DOBZAD& r) { r.partner = 0; }
    // Each byte counts, even those behind the end of a short text.
    static bool Same(const DOBZAD& a, const DOBZAD& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static void SetEmpty(DOBZAD& r) {
        r = DOBZAD{};
        r.kind = 3;
        r.date = r.dueDate = MLib::DTime(GetDefaultDocDate()).GetValue();
    }
};
