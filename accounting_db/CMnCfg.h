#pragma once
// The company configuration of an accounting database: "MnCfg.dat" in the
// year folder, one 2012-byte record that is the whole file (plain mode,
// shared). The back office and every register share it: each change is made
// under a write lock on a freshly read record, touching only its own field.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/mlib/MFileRegistry.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
struct MNCFG {
    int32_t journalSwitch;          // +0   1 new; 0 journals table 5 only
    int32_t businessYear;           // +4
    int32_t fixedCompany;           // +8   not 0: replaces every company chosen
    int32_t fixedPremises;          // +12  taken for premises -1
    MLib::MString<240> text;        // +16
    unsigned char pad256[2];        // +256
    int16_t flag258;                // +258
    int32_t value260;               // +260
    uint32_t databaseVersion;       // +264 MVersion value, at least 2017
    uint32_t secondVersion;         // +268 at least 942
    unsigned char pad272[8];        // +272
    double priceRoundingStep;       // +280 0.01
    int16_t amountDecimals;         // +288 2, written as an int32 (so +290 is 0)
    unsigned char pad290[2];        // +290
    int32_t quantityDecimals;       // +292 4
    unsigned char pad296[2];        // +296
    int32_t value298;               // +298 1 in a new file
    unsigned char pad302[2];        // +302
    double value304;                // +304 100000.0 in a new file
    unsigned char pad312[4];        // +312
    int32_t value316;               // +316 at least 1
    uint32_t leastRegisterVersion;  // +320 registers below are refused; at least 2000030
    int16_t goodsCodeOptions;       // +324 bit 0 check, bit 1 short codes pass, bit 2 non-digits pass
    int32_t value326;               // +326
    unsigned char rest[1682];       // +330 kept as read
};
#pragma pack(pop)
static_assert(sizeof(MNCFG) == 2012);
static_assert(offsetof(MNCFG, text) == 16);
static_assert(offsetof(MNCFG, flag258) == 258);
static_assert(offsetof(MNCFG, value260) == 260);
static_assert(offsetof(MNCFG, databaseVersion) == 264);
static_assert(offsetof(MNCFG, secondVersion) == 268);
static_assert(offsetof(MNCFG, priceRoundingStep) == 280);
static_assert(offsetof(MNCFG, amountDecimals) == 288);
static_assert(offsetof(MNCFG, quantityDecimals) == 292);
static_assert(offsetof(MNCFG, value298) == 298);
static_assert(offsetof(MNCFG, value304) == 304);
static_assert(offsetof(MNCFG, value316) == 316);
static_assert(offsetof(MNCFG, leastRegisterVersion) == 320);
static_assert(offsetof(MNCFG, goodsCodeOptions) == 324);
static_assert(offsetof(MNCFG, value326) == 326);

class CMnCfg {
public:
    static constexpr const char16_t* kFileName = u"MnCfg.dat";
    static constexpr int kRecordSize = sizeof(MNCFG);
    static constexpr int kOpenFlags = 2;
    static constexpr unsigned kLeastDatabaseVersion = 2017;
    static constexpr unsigned kLeastSecondVersion = 942;
    static constexpr unsigned kLeastRegisterVersion = 2000030;

    CMnCfg();
    CMnCfg(const MLib::MPath& folder, int storedYearFlag);
    virtual ~CMnCfg() = default;

    // Reads the record (a new file gets one), then upgrades it when its year
    // is the data folder's. The file is closed again.
    void Load(const MLib::MPath& folder);
    void Open();
    void Close() { file_.Close(); }
    void Reload();
    // Writes the whole record in memory.
    void Save();

    // The business year named by the program's data folder (4 characters,
    // 2000..2500); otherwise the message, then MLib::SilentUserException.
    static int GetBusinessYear();
    void Upgrade();

    void SetBusinessYear(int year);
    // Code page 1250, at most 239 characters.
    void SetText(std::u16string_view text);
    void SetFlag258();
    void SetValue260(int32_t value);
    void SetDatabaseVersion(uint32_t version);
    void SetSecondVersion(uint32_t version);
    void SetLeastRegisterVersion(uint32_t version);
    void SetValue326(int32_t value);
    // Re-reads the record first.
    int32_t GetValue326();

    const MNCFG& GetRecord() const { return rec_; }
    const MLib::MPath& GetFolder() const { return folder_; }
    int GetStoredYearFlag() const { return storedYear_; }

    int GetJournalSwitch() const { return rec_.journalSwitch; }
    int GetRecordYear() const { return rec_.businessYear; }
    int GetFixedCompany() const { return rec_.fixedCompany; }
    int GetFixedPremises() const { return rec_.fixedPremises; }
    std::string_view GetText() const { return rec_.text.view(); }
    int GetFlag258() const { return rec_.flag258; }
    int32_t GetValue260() const { return rec_.value260; }
    uint32_t GetDatabaseVersion() const { return rec_.databaseVersion; }
    uint32_t GetSecondVersion() const { return rec_.secondVersion; }
    double GetPriceRoundingStep() const { return rec_.priceRoundingStep; }
    int GetAmountDecimals() const { return rec_.amountDecimals; }
    int GetQuantityDecimals() const { return rec_.quantityDecimals; }
    int32_t GetValue316() const { return rec_.value316; }
    uint32_t GetLeastRegisterVersion() const { return rec_.leastRegisterVersion; }
    int GetGoodsCodeOptions() const { return static_cast<uint16_t>(rec_.goodsCodeOptions); }

private:
    // Under a write lock: re-read the record (the memory copy when the file
    // is still empty), let change alter its own fields, write it back and
    // keep it. Opens and closes the file when it is not open.
    void Update(const std::function<void(MNCFG&)>& change);

    MNCFG rec_;
    MLib::MFileRef file_;
    MLib::MPath folder_;
    int storedYear_ = 0;
};
