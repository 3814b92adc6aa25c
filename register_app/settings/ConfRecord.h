#pragma once
// The register's configuration, the whole content of "TrobCfg.dat" in the
// data folder: 2948 bytes, little-endian, packed, no header. Narrow texts are
// code page 1250, wide texts UTF-16; both zero-terminated unless full. Fields
// marked "premises" are overwritten from the premises record at every link
// start; the register never edits them. pac, certPassword and lpfrPin hold
// ScrambleText of the secret, never the secret itself; no code logs a record.
// Many integers stand at odd offsets: read them by value, never through a
// pointer or a const reference (EXPECT_EQ, std::max), which would be
// misaligned.
#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "register_app/settings/RecordFields.h"

#pragma pack(push, 1)
struct ConfRecord {
    int16_t complete;                     // +0    1: passed IsComplete when the settings dialog last saved
    int16_t registerNo;                   // +2    1..99
    int32_t companyId;                    // +4    > 0
    int32_t premisesId;                   // +8    not 0
    conf::NarrowText<40> premisesText[3]; // +12   premises: head of the consumer-card slip
    conf::NarrowText<240> accountingPath; // +132  the accounting database's business-year folder
    uint8_t scannerPrefix;                // +372  byte the scanner sends before a code; 0 none
    int16_t premisesFlagA;                // +373  premises, copied only
    int16_t maxRegisters;                 // +375  premises
    int16_t consumerCards;                // +377  premises
    int16_t printCardSlip;                // +379  premises
    int16_t premisesFlagB;                // +381  premises, copied only
    int16_t allowGoodsSearch;             // +383  premises
    conf::Unaligned<float> maxChequeChangePct;  // +385 premises
    int32_t reserved389[2];               // +389  kept as read
    int16_t payDialogOption;              // +397  premises
    int16_t allowDiscount;                // +399  premises
    conf::Unaligned<double> maxDiscountPct;     // +401 premises
    char reserved409[2][21];              // +409  kept as read
    unsigned char reserved451[4];         // +451  kept as read
    int16_t quantityMode;                 // +455  0 none, 1 after every code, 2 after a prefixed code
    int16_t formatVersion;                // +457  3 current
    int32_t logDays;                      // +459  1..9999
    conf::WideText<240> vpfrUrl;          // +463  https
    conf::WideText<10> pac;               // +943  scrambled
    int16_t certSource;                   // +963  1 certificate store, 0 file
    conf::WideText<128> certIssuer;       // +965
    conf::NarrowText<128> certSerial;     // +1221 hexadecimal
    conf::WideText<240> certFile;         // +1349
    conf::WideText<20> certPassword;      // +1829 scrambled
    conf::WideText<240> lpfrUrl;          // +1869
    conf::WideText<10> lpfrPin;           // +2349 scrambled
    int16_t vpfrUsed;                     // +2369
    int16_t lpfrPrints;                   // +2371 the local processor prints receipts itself
    conf::WideText<256> printerName;      // +2373 empty: the default printer
    uint8_t fontFamily;                   // +2885 0, 48, 16 or 32
    conf::Unaligned<double> charsPerInch; // +2886 6..24
    conf::Unaligned<double> linesPerInch; // +2894 3..12
    int32_t alignment;                    // +2902 negated: 0 left, -1 centre, -2 right
    conf::Unaligned<double> leftMarginPct;   // +2906
    conf::Unaligned<double> rightMarginPct;  // +2914
    int16_t vpfrPrimary;                  // +2922 try the virtual processor first
    int16_t printCashier;                 // +2924
    int16_t printGtin;                    // +2926
    int32_t cardPaymentSlot;              // +2928 premises: 0..7
    int16_t printLatin;                   // +2932
    int16_t paymentType[7];               // +2934 premises: payment slots 0..6
};
#pragma pack(pop)

static_assert(sizeof(ConfRecord) == 2948);
static_assert(offsetof(ConfRecord, registerNo) == 2);
static_assert(offsetof(ConfRecord, companyId) == 4);
static_assert(offsetof(ConfRecord, premisesId) == 8);
static_assert(offsetof(ConfRecord, premisesText) == 12);
static_assert(offsetof(ConfRecord, accountingPath) == 132);
static_assert(offsetof(ConfRecord, scannerPrefix) == 372);
static_assert(offsetof(ConfRecord, premisesFlagA) == 373);
static_assert(offsetof(ConfRecord, maxRegisters) == 375);
static_assert(offsetof(ConfRecord, consumerCards) == 377);
static_assert(offsetof(ConfRecord, printCardSlip) == 379);
static_assert(offsetof(ConfRecord, premisesFlagB) == 381);
static_assert(offsetof(ConfRecord, allowGoodsSearch) == 383);
static_assert(offsetof(ConfRecord, maxChequeChangePct) == 385);
static_assert(offsetof(ConfRecord, reserved389) == 389);
static_assert(offsetof(ConfRecord, payDialogOption) == 397);
static_assert(offsetof(ConfRecord, allowDiscount) == 399);
static_assert(offsetof(ConfRecord, maxDiscountPct) == 401);
static_assert(offsetof(ConfRecord, reserved409) == 409);
static_assert(offsetof(ConfRecord, reserved451) == 451);
static_assert(offsetof(ConfRecord, quantityMode) == 455);
static_assert(offsetof(ConfRecord, formatVersion) == 457);
static_assert(offsetof(ConfRecord, logDays) == 459);
static_assert(offsetof(ConfRecord, vpfrUrl) == 463);
static_assert(offsetof(ConfRecord, pac) == 943);
static_assert(offsetof(ConfRecord, certSource) == 963);
static_assert(offsetof(ConfRecord, certIssuer) == 965);
static_assert(offsetof(ConfRecord, certSerial) == 1221);
static_assert(offsetof(ConfRecord, certFile) == 1349);
static_assert(offsetof(ConfRecord, certPassword) == 1829);
static_assert(offsetof(ConfRecord, lpfrUrl) == 1869);
static_assert(offsetof(ConfRecord, lpfrPin) == 2349);
static_assert(offsetof(ConfRecord, vpfrUsed) == 2369);
static_assert(offsetof(ConfRecord, lpfrPrints) == 2371);
static_assert(offsetof(ConfRecord, printerName) == 2373);
static_assert(offsetof(ConfRecord, fontFamily) == 2885);
static_assert(offsetof(ConfRecord, charsPerInch) == 2886);
static_assert(offsetof(ConfRecord, linesPerInch) == 2894);
static_assert(offsetof(ConfRecord, alignment) == 2902);
static_assert(offsetof(ConfRecord, leftMarginPct) == 2906);
static_assert(offsetof(ConfRecord, rightMarginPct) == 2914);
static_assert(offsetof(ConfRecord, vpfrPrimary) == 2922);
static_assert(offsetof(ConfRecord, printCashier) == 2924);
static_assert(offsetof(ConfRecord, printGtin) == 2926);
static_assert(offsetof(ConfRecord, cardPaymentSlot) == 2928);
static_assert(offsetof(ConfRecord, printLatin) == 2932);
static_assert(offsetof(ConfRecord, paymentType) == 2934);

// Every field but the three secrets, which print as "***": a failing test
// must not put them in a log.
void PrintTo(const ConfRecord& record, std::ostream* out);
