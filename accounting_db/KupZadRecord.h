#pragma once
// A customer debt of "KupZad.dat" (company folder), 87 bytes, and the older
// 85-byte layout that the conversion reads from "KupZad.old".
#include <cstddef>
#include <cstdint>

#include "foundation/mlib/MString.h"

namespace kupzad_kind {
constexpr int16_t kInvoice = -999;
constexpr int16_t kRegisterSale = -998;  // on a customer account
constexpr int16_t kNew = -997;
constexpr int16_t kRegisterPayment = 4;  // consumer-card deposit
constexpr int16_t kRegisterRefund = 5;
}  // namespace kupzad_kind

#pragma pack(push, 1)
struct KUPZAD {
    int32_t partner;          // +0  company partner record; 0 = empty
    int16_t kind;             // +4
    int32_t value6;           // +6
    int16_t value10;          // +10
    int32_t cardId;           // +12 id of the debt's card entry
    int32_t document;         // +16
    MLib::MString<35> text;   // +20
    double amount;            // +55 rounded to the amount decimals on every write
    int32_t date;             // +63 MLib::DTime
    int32_t dueDate;          // +67 MLib::DTime
    int16_t status;           // +71
    int32_t cardRecord;       // +73 record of the card entry in "KomKart.dat"
    int16_t value77;          // +77
    int32_t value79;          // +79
    int32_t value83;          // +83
};

struct KupZadOldRecord {
    int32_t partner;          // +0
    int16_t kind;             // +4
    int32_t value6;           // +6
    int16_t value10;          // +10
    int32_t cardId;           // +12
    int32_t document;         // +16
    char text[21];            // +20 not always zero-terminated
    double amount;            // +41
    int32_t date;             // +49
    int32_t dueDate;          // +53
    int16_t status;           // +57
    int32_t cardRecord;       // +59
    int16_t value63;          // +63
    int32_t value65;          // +65
    int32_t value69;          // +69
    char dropped[12];         // +73 not carried over
};
#pragma pack(pop)

static_assert(sizeof(KUPZAD) == 87);
static_assert(offsetof(KUPZAD, kind) == 4);
static_assert(offsetof(KUPZAD, value6) == 6);
static_assert(offsetof(KUPZAD, value10) == 10);
static_assert(offsetof(KUPZAD, cardId) == 12);
static_assert(offsetof(KUPZAD, document) == 16);
static_assert(offsetof(KUPZAD, text) == 20);
static_assert(offsetof(KUPZAD, amount) == 55);
static_assert(offsetof(KUPZAD, date) == 63);
static_assert(offsetof(KUPZAD, dueDate) == 67);
static_assert(offsetof(KUPZAD, status) == 71);
static_assert(offsetof(KUPZAD, cardRecord) == 73);
static_assert(offsetof(KUPZAD, value77) == 77);
static_assert(offsetof(KUPZAD, value79) == 79);
static_assert(offsetof(KUPZAD, value83) == 83);

static_assert(sizeof(KupZadOldRecord) == 85);
static_assert(offsetof(KupZadOldRecord, cardId) == 12);
static_assert(offsetof(KupZadOldRecord, document) == 16);
static_assert(offsetof(KupZadOldRecord, text) == 20);
static_assert(offsetof(KupZadOldRecord, amount) == 41);
static_assert(offsetof(KupZadOldRecord, date) == 49);
static_assert(offsetof(KupZadOldRecord, dueDate) == 53);
static_assert(offsetof(KupZadOldRecord, status) == 57);
static_assert(offsetof(KupZadOldRecord, cardRecord) == 59);
static_assert(offsetof(KupZadOldRecord, value63) == 63);
static_assert(offsetof(KupZadOldRecord, value65) == 65);
static_assert(offsetof(KupZadOldRecord, value69) == 69);
static_assert(offsetof(KupZadOldRecord, dropped) == 73);

// The new layout of an old record; every byte the table does not name is 0.
KUPZAD ConvertOldDebt(const KupZadOldRecord& old);
