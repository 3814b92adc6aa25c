#pragma once
// A premises record of "Objekti.dat" (company folder) and its object. It sits
// in the foundation because a data location carries the record of its
// premises and the record sets read its switches; the file, the list and the
// choice live with the accounting database (accounting_db/Premises.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/mlib/MString.h"

#pragma pack(push, 1)
struct OBJEKAT {
    int16_t deleted;                  // +0   not 0 = deleted
    MLib::MString<40> companyName1;   // +2   header texts 0..10 from here
    MLib::MString<40> companyName2;   // +42
    MLib::MString<40> name;           // +82  shown in lists
    MLib::MString<40> address1;       // +122
    MLib::MString<40> address2;       // +162
    MLib::MString<40> bankAccount;    // +202
    MLib::MString<40> taxNumber;      // +242
    MLib::MString<40> telephones;     // +282
    MLib::MString<40> memo1;          // +322 receipt header lines
    MLib::MString<40> memo2;          // +362
    MLib::MString<40> memo3;          // +402
    int16_t kind;                     // +442 0 or not: filter bit 0 or 1 of the choice
    int32_t value444;                 // +444
    int32_t value448;                 // +448
    int16_t optionBits;               // +452 0x0002 prices without tax, 0x0800 set up for registers
    unsigned char pad454[2];          // +454
    int16_t maxRegisterNumber;        // +456
    unsigned char pad458[2];          // +458
    int16_t printCardSlip;            // +460
    int16_t consumerIdAtPayment;      // +462
    int16_t flagB;                    // +464
    int16_t goodsSearchOnEmptyCode;   // +466
    float maxChequeChangePct;         // +468 15.0
    unsigned char pad472[240];        // +472
    int16_t noVatReturnItems;         // +712
    double value714;                  // +714 0.005
    unsigned char pad722[10];         // +722
    int16_t value732;                 // +732 1
    int16_t value734;                 // +734 1
    int16_t value736;                 // +736 1
    unsigned char pad738[2];          // +738
    int16_t value740;                 // +740 1
    int16_t value742;                 // +742 1
    unsigned char pad744[18];         // +744
    int16_t kind5ValueSwitch;         // +762
    int16_t payDialogOption;          // +764
    MLib::MString<4> code;            // +766 header text 11; empty = not offered to registers
    int16_t value770;                 // +770 1
    int32_t value772;                 // +772 172800
    int32_t value776;                 // +776
    unsigned char pad780[12];         // +780
    int16_t lineDiscountsAllowed;     // +792
    double maxDiscountPct;            // +794
    int16_t autoPriceLevelChange;     // +802
    unsigned char pad804[16];         // +804
    int16_t kind8SenseSwitch;         // +820
    double value822;                  // +822 10.0
    unsigned char pad830[2];          // +830
    unsigned char pairs[42];          // +832 (int32, double) entries of 12 bytes
    int32_t value874;                 // +874 13
    int32_t derived878;               // +878 switches derived at every read
    int32_t derived882;               // +882
    int32_t derived886;               // +886
    int32_t derived890;               // +890
    int32_t value894;                 // +894 1 in a record written by CObjMnp::AddNew
    unsigned char pad898[2];          // +898
    double value900;                  // +900 0.005
    unsigned char pad908[16];         // +908
    int32_t cardPaymentEntry;         // +924 -1 none
    int16_t paymentTypes[7];          // +928 0..6
    unsigned char rest[1444];         // +942 kept as read
};
#pragma pack(pop)
static_assert(sizeof(OBJEKAT) == 2386);
static_assert(offsetof(OBJEKAT, name) == 82);
static_assert(offsetof(OBJEKAT, memo1) == 322);
static_assert(offsetof(OBJEKAT, memo3) == 402);
static_assert(offsetof(OBJEKAT, kind) == 442);
static_assert(offsetof(OBJEKAT, optionBits) == 452);
static_assert(offsetof(OBJEKAT, maxRegisterNumber) == 456);
static_assert(offsetof(OBJEKAT, printCardSlip) == 460);
static_assert(offsetof(OBJEKAT, goodsSearchOnEmptyCode) == 466);
static_assert(offsetof(OBJEKAT, maxChequeChangePct) == 468);
static_assert(offsetof(OBJEKAT, noVatReturnItems) == 712);
static_assert(offsetof(OBJEKAT, value732) == 732);
static_assert(offsetof(OBJEKAT, value740) == 740);
static_assert(offsetof(OBJEKAT, kind5ValueSwitch) == 762);
static_assert(offsetof(OBJEKAT, code) == 766);
static_assert(offsetof(OBJEKAT, value770) == 770);
static_assert(offsetof(OBJEKAT, lineDiscountsAllowed) == 792);
static_assert(offsetof(OBJEKAT, maxDiscountPct) == 794);
static_assert(offsetof(OBJEKAT, autoPriceLevelChange) == 802);
static_assert(offsetof(OBJEKAT, kind8SenseSwitch) == 820);
static_assert(offsetof(OBJEKAT, value822) == 822);
static_assert(offsetof(OBJEKAT, pairs) == 832);
static_assert(offsetof(OBJEKAT, value874) == 874);
static_assert(offsetof(OBJEKAT, derived878) == 878);
static_assert(offsetof(OBJEKAT, value894) == 894);
static_assert(offsetof(OBJEKAT, value900) == 900);
static_assert(offsetof(OBJEKAT, cardPaymentEntry) == 924);
static_assert(offsetof(OBJEKAT, paymentTypes) == 928);

class CObjekat {
public:
    static constexpr int kRecordSize = sizeof(OBJEKAT);
    static constexpr int kOptionPricesWithoutTax = 0x0002;
    static constexpr int kOptionForRegisters = 0x0800;

    CObjekat() { InitRecord(rec_); }
    virtual ~CObjekat() = default;
    CObjekat(const CObjekat&) = default;
    CObjekat& operator=(const CObjekat&) = default;

    // Zero, then the defaults of a new premises.
    static void InitRecord(OBJEKAT& rec);
    void Set(const OBJEKAT& rec, int number) {
        rec_ = rec;
        number_ = number;
    }
    static bool RecordsEqual(const OBJEKAT& a, const OBJEKAT& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    const OBJEKAT& Record() const { return rec_; }
    OBJEKAT& Record() { return rec_; }
    int GetNumber() const { return number_; }

    // The premises name, else company name 1, else "*** Bez naziva ***".
    std::u16string GetDisplayName() const;
    // The same in code page 1250, the lists' sort key.
    std::string_view GetDisplayNameBytes() const;
    // Texts 0..10 each followed by "|", then the premises code.
    std::u16string BuildHeaderText() const;
    static const char16_t* GetHeaderCaption(int i);
    static constexpr int GetHeaderCaptionCount() { return 12; }

    // Entry i of the (int32, double) table at +832; the caller keeps i in range.
    int32_t GetPairInt(int i) const;
    double GetPairDouble(int i) const;

    bool IsDeleted() const { return rec_.deleted != 0; }
    std::string_view GetName() const { return rec_.name.view(); }
    std::string_view GetCompanyName1() const { return rec_.companyName1.view(); }
    std::string_view GetMemo(int line) const;  // 1..3
    std::string_view GetCode() const { return rec_.code.view(); }
    // Piece-02's "active": the premises code is set.
    bool HasCode() const { return !rec_.code.IsEmpty(); }
    int GetKind() const { return rec_.kind; }
    int32_t GetValue444() const { return rec_.value444; }
    int32_t GetValue448() const { return rec_.value448; }
    int GetOptionBits() const { return static_cast<uint16_t>(rec_.optionBits); }
    bool IsSetUpForRegisters() const { return (GetOptionBits() & kOptionForRegisters) != 0; }
    bool PricesWithoutTax() const { return (GetOptionBits() & kOptionPricesWithoutTax) != 0; }
    int GetMaxRegisterNumber() const { return rec_.maxRegisterNumber; }
    int GetPrintCardSlip() const { return rec_.printCardSlip; }
    int GetConsumerIdAtPayment() const { return rec_.consumerIdAtPayment; }
    int GetFlagB() const { return rec_.flagB; }
    int GetGoodsSearchOnEmptyCode() const { return rec_.goodsSearchOnEmptyCode; }
    float GetMaxChequeChangePct() const { return rec_.maxChequeChangePct; }
    int GetNoVatReturnItems() const { return rec_.noVatReturnItems; }
    int GetKind5ValueSwitch() const { return rec_.kind5ValueSwitch; }
    int GetPayDialogOption() const { return rec_.payDialogOption; }
    int GetLineDiscountsAllowed() const { return rec_.lineDiscountsAllowed; }
    double GetMaxDiscountPct() const { return rec_.maxDiscountPct; }
    int GetAutoPriceLevelChange() const { return rec_.autoPriceLevelChange; }
    int GetKind8SenseSwitch() const { return rec_.kind8SenseSwitch; }
    int32_t GetValue894() const { return rec_.value894; }
    int32_t GetCardPaymentEntry() const { return rec_.cardPaymentEntry; }
    int GetPaymentType(int entry) const { return rec_.paymentTypes[entry]; }  // 0..6
    int32_t GetDerived(int offset) const;  // 878, 882, 886 or 890

protected:
    OBJEKAT rec_;
    int number_ = 0;
};
