#pragma once
// Partner records: the master "Komint.dat" (year folder, shared by every
// company of the year), the company record "Komintt.dat" (company folder)
// and the partner-card entry "KomKart.dat" (company folder). Fields this
// system does not read stay as stored: records are read and written whole.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
// Partner master, 1002 bytes. Its record number is the partner's code.
struct KOMITENT {
    int16_t deleted;              // +0   nonzero = deleted
    MLib::MString<31> name;       // +2
    MLib::MString<31> address1;   // +33
    MLib::MString<31> address2;   // +64
    MLib::MString<6> postalNo;    // +95
    MLib::MString<31> place;      // +101
    MLib::MString<31> account;    // +132
    MLib::MString<17> taxNo;      // +163
    MLib::MString<15> vatNo;      // +180
    MLib::MString<15> phone1;     // +195
    MLib::MString<15> phone2;     // +210
    MLib::MString<15> phone3;     // +225
    MLib::MString<15> fax;        // +240
    MLib::MString<41> email;      // +255
    MLib::MString<41> web;        // +296
    char other337[41];            // +337
    char other378[1];             // +378
    char other379[40];            // +379
    char contacts[3 * 143];       // +419 three sub-records
    int16_t companyCount;         // +848 company records that refer to this master
    MLib::MString<46> fullName1;  // +850
    MLib::MString<46> fullName2;  // +896
    char tail[60];                // +942 begins with a text
};

// Company partner record, 192 bytes.
struct KOMPRED {
    static constexpr int16_t kCopiedByRegisters = 0x08 | 0x10;

    int16_t deleted;              // +0   nonzero = deleted
    MLib::MString<9> code;        // +2
    MLib::MString<38> id;         // +11  identification
    int32_t master;               // +49  record of "Komint.dat"
    int16_t flags;                // +53
    int32_t number;               // +55  looked up by FindCompanyRecordByNumber
    char other59[41];             // +59
    double charged;               // +100 debts of negative kind add to it
    double paid;                  // +108 the other debts add to it
    double limit;                 // +116
    char other124[12];            // +124
    int32_t group;                // +136
    char other140[2];             // +140
    char other142[4];             // +142 cleared on a new record
    char other146[46];            // +146
};

// The combined current record of CKomitent.
struct KOMREC {
    KOMITENT master;  // +0
    KOMPRED company;  // +1002
};

// One entry per debt document of a partner, 20 bytes.
struct KOMKART {
    int32_t partner;     // +0  company partner record; 0 = blank
    int16_t kind;        // +4  kind of the debt document
    int32_t id;          // +6  given out from the file header when 0
    int32_t premises;    // +10 copied from the debt
    int16_t code;        // +14 copied from the debt
    int32_t debtRecord;  // +16 record number of the debt
};
#pragma pack(pop)

static_assert(sizeof(KOMITENT) == 1002);
static_assert(offsetof(KOMITENT, name) == 2);
static_assert(offsetof(KOMITENT, address1) == 33);
static_assert(offsetof(KOMITENT, address2) == 64);
static_assert(offsetof(KOMITENT, postalNo) == 95);
static_assert(offsetof(KOMITENT, place) == 101);
static_assert(offsetof(KOMITENT, account) == 132);
static_assert(offsetof(KOMITENT, taxNo) == 163);
static_assert(offsetof(KOMITENT, vatNo) == 180);
static_assert(offsetof(KOMITENT, phone1) == 195);
static_assert(offsetof(KOMITENT, phone2) == 210);
static_assert(offsetof(KOMITENT, phone3) == 225);
static_assert(offsetof(KOMITENT, fax) == 240);
static_assert(offsetof(KOMITENT, email) == 255);
static_assert(offsetof(KOMITENT, web) == 296);
static_assert(offsetof(KOMITENT, other337) == 337);
static_assert(offsetof(KOMITENT, other378) == 378);
static_assert(offsetof(KOMITENT, other379) == 379);
static_assert(offsetof(KOMITENT, contacts) == 419);
static_assert(offsetof(KOMITENT, companyCount) == 848);
static_assert(offsetof(KOMITENT, fullName1) == 850);
static_assert(offsetof(KOMITENT, fullName2) == 896);
static_assert(offsetof(KOMITENT, tail) == 942);

static_assert(sizeof(KOMPRED) == 192);
static_assert(offsetof(KOMPRED, code) == 2);
static_assert(offsetof(KOMPRED, id) == 11);
static_assert(offsetof(KOMPRED, master) == 49);
static_assert(offsetof(KOMPRED, flags) == 53);
static_assert(offsetof(KOMPRED, number) == 55);
static_assert(offsetof(KOMPRED, other59) == 59);
static_assert(offsetof(KOMPRED, charged) == 100);
static_assert(offsetof(KOMPRED, paid) == 108);
static_assert(offsetof(KOMPRED, limit) == 116);
static_assert(offsetof(KOMPRED, other124) == 124);
static_assert(offsetof(KOMPRED, group) == 136);
static_assert(offsetof(KOMPRED, other140) == 140);
static_assert(offsetof(KOMPRED, other142) == 142);
static_assert(offsetof(KOMPRED, other146) == 146);

static_assert(sizeof(KOMREC) == 1194);
static_assert(offsetof(KOMREC, company) == 1002);

static_assert(sizeof(KOMKART) == 20);
static_assert(offsetof(KOMKART, kind) == 4);
static_assert(offsetof(KOMKART, id) == 6);
static_assert(offsetof(KOMKART, premises) == 10);
static_assert(offsetof(KOMKART, code) == 14);
static_assert(offsetof(KOMKART, debtRecord) == 16);

// A partner of the list that LoadList fills.
struct KOMITEM {
    int32_t master = 0;
    int32_t company = 0;  // 0 when the master has no company record
    KOMREC rec{};
};

struct KomFilter {
    int32_t withoutCompany = 0;  // nonzero: masters without a company record are listed too
    int32_t flagMask = 0;
    int32_t group = 0;           // 0 = any
};
