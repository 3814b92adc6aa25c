#pragma once
// A goods-turnover record of "RopXX.dat" (company folder): one line of a
// posted goods document, 112 bytes. Bytes +64..+87 mean different things by
// kind; they are read through the accessors, each at its own offset:
//   +64 double  purchase price (kinds 2, 6, 7); float discount % (3, 9)
//   +68 double  purchase price (kinds 12, 13)
//   +72 double  cost per unit (2), price difference (5); int16 flag (-1000)
//   +76 double  value for the goods' +118 (12)
//   +80 float   purchase discount % (2); int16 sets-the-price switch (5)
//   +84 4 bytes goods' +44 (2); int32 issue switch (13)
// Kind 0 is a free record; in a document's work lines -1 marks a line found
// unchanged during a posting.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/mlib/DTime.h"

#pragma pack(push, 1)
struct ROP {
    int16_t kind;                   // +0
    uint32_t turnoverNo;            // +2  "RopStpXX.idx"
    int32_t lineNo;                 // +6
    int32_t article;                // +10 premises goods record of the line
    int32_t docRecNo;               // +14
    int32_t date;                   // +18 MLib::DTime seconds
    double price;                   // +22
    double quantity;                // +30
    int16_t taxLabel;               // +38
    float taxRate;                  // +40
    unsigned char carried44[20];    // +44
    unsigned char overlap[24];      // +64..+87, see the accessors
    int16_t value88;                // +88 kind 10: 0 issue, else receipt
    unsigned char carried90[18];    // +90
    int32_t goodsKey;               // +108 premises record holding the stock; "RopRbXX.idx"

    template <class V>
    V At(size_t offset) const {
        V v;
        std::memcpy(&v, reinterpret_cast<const unsigned char*>(this) + offset, sizeof v);
        return v;
    }
    template <class V>
    void Set(size_t offset, V v) {
        std::memcpy(reinterpret_cast<unsigned char*>(this) + offset, &v, sizeof v);
    }

    double PurchasePrice64() const { return At<double>(64); }
    void SetPurchasePrice64(double v) { Set(64, v); }
    float Discount64() const { return At<float>(64); }
    void SetDiscount64(float v) { Set(64, v); }
    double PurchasePrice68() const { return At<double>(68); }
    void SetPurchasePrice68(double v) { Set(68, v); }
    double Value72() const { return At<double>(72); }  // cost per unit (2), difference (5)
    void SetValue72(double v) { Set(72, v); }
    int16_t IssuedWithoutStock72() const { return At<int16_t>(72); }
    void SetIssuedWithoutStock72(int16_t v) { Set(72, v); }
    double Value76() const { return At<double>(76); }
    void SetValue76(double v) { Set(76, v); }
    float PurchaseDiscount80() const { return At<float>(80); }
    void SetPurchaseDiscount80(float v) { Set(80, v); }
    int16_t SetsPrice80() const { return At<int16_t>(80); }
    void SetSetsPrice80(int16_t v) { Set(80, v); }
    void CopyValue84(unsigned char out[4]) const { std::memcpy(out, reinterpret_cast<const unsigned char*>(this) + 84, 4); }
    void SetValue84Bytes(const unsigned char in[4]) { std::memcpy(reinterpret_cast<unsigned char*>(this) + 84, in, 4); }
    int32_t Issue84() const { return At<int32_t>(84); }
    void SetIssue84(int32_t v) { Set(84, v); }

    // A package line counted in its base's units (k in a package). A price
    // level line's difference is per package, as its price is.
    void ToBaseUnits(double k) {
        price /= k;
        quantity *= k;
        if (kind == 5)
            SetValue72(Value72() / k);
    }
};
#pragma pack(pop)

static_assert(sizeof(ROP) == 112);
static_assert(offsetof(ROP, turnoverNo) == 2);
static_assert(offsetof(ROP, lineNo) == 6);
static_assert(offsetof(ROP, article) == 10);
static_assert(offsetof(ROP, docRecNo) == 14);
static_assert(offsetof(ROP, date) == 18);
static_assert(offsetof(ROP, price) == 22);
static_assert(offsetof(ROP, quantity) == 30);
static_assert(offsetof(ROP, taxLabel) == 38);
static_assert(offsetof(ROP, taxRate) == 40);
static_assert(offsetof(ROP, carried44) == 44);
static_assert(offsetof(ROP, overlap) == 64);
static_assert(offsetof(ROP, value88) == 88);
static_assert(offsetof(ROP, carried90) == 90);
static_assert(offsetof(ROP, goodsKey) == 108);
