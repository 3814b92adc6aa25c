#pragma once
// A customer record of the register's own customer file "TrKup.dat" (data
// folder): header-mode record file, record size 201, no header block. The
// customers holding a consumer card, written only by the accounting link's
// copies; the card amounts are the accounting side's, never written back.
//
// Texts are code page 1250 and read bounded by their width.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
struct KupRecord {
    int16_t deleted;               // +0   0 live, 1 deleted (on the free list)
    MLib::MString<9> code;         // +2   consumer-card number; a key of "TrKupId.idx" when set
    MLib::MString<38> buyerId;     // +11  "kind:identification"; a key of "TrKupId.idx" when set
    MLib::MString<31> name;        // +49
    MLib::MString<31> address1;    // +80
    MLib::MString<31> address2;    // +111
    MLib::MString<31> place;       // +142
    double cardDebit;              // +173 charged to the card
    double cardCredit;             // +181 paid onto the card
    double cardLimit;              // +189
    int32_t accountingNo;          // +197 accounting record number; key of "TrKupRt.idx"

    bool IsDeleted() const { return deleted != 0; }
    std::u16string GetCode() const { return code.ToUtf16(); }
    std::u16string GetBuyerId() const { return buyerId.ToUtf16(); }
    std::u16string GetName() const { return name.ToUtf16(); }
    std::u16string GetAddress1() const { return address1.ToUtf16(); }
    std::u16string GetAddress2() const { return address2.ToUtf16(); }
    std::u16string GetPlace() const { return place.ToUtf16(); }
    double GetCardDebit() const { return cardDebit; }
    double GetCardCredit() const { return cardCredit; }
    double GetCardLimit() const { return cardLimit; }
    int32_t GetAccountingNo() const { return accountingNo; }
    // What the card can still pay: limit - (debit - credit), never below 0.
    double GetCardAvailable() const { return std::max(0.0, cardLimit - (cardDebit - cardCredit)); }

    void SetCode(std::u16string_view text) { code = text; }
    void SetBuyerId(std::u16string_view text) { buyerId = text; }
    void SetName(std::u16string_view text) { name = text; }
    void SetAddress1(std::u16string_view text) { address1 = text; }
    void SetAddress2(std::u16string_view text) { address2 = text; }
    void SetPlace(std::u16string_view text) { place = text; }
    void SetCardDebit(double value) { cardDebit = value; }
    void SetCardCredit(double value) { cardCredit = value; }
    void SetCardLimit(double value) { cardLimit = value; }
    void SetAccountingNo(int32_t value) { accountingNo = value; }
};
#pragma pack(pop)

static_assert(sizeof(KupRecord) == 201);
static_assert(offsetof(KupRecord, deleted) == 0);
static_assert(offsetof(KupRecord, code) == 2);
static_assert(offsetof(KupRecord, buyerId) == 11);
static_assert(offsetof(KupRecord, name) == 49);
static_assert(offsetof(KupRecord, address1) == 80);
static_assert(offsetof(KupRecord, address2) == 111);
static_assert(offsetof(KupRecord, place) == 142);
static_assert(offsetof(KupRecord, cardDebit) == 173);
static_assert(offsetof(KupRecord, cardCredit) == 181);
static_assert(offsetof(KupRecord, cardLimit) == 189);
static_assert(offsetof(KupRecord, accountingNo) == 197);
