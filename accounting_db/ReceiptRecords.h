#pragma once
// The records of the register receipt files.
//
// "TrRacXX.dat": header mode, record size 304, a 4-byte header block holding
// the receipt counter (the record number of the last signed receipt, or the
// number of receipts a copy of all receipts wrote). A header whose issue time
// is 0 is an empty (deleted) record.
// "TrRopXX.dat": header mode, record size 34, no header block. A receipt's
// lines are one run of consecutive records named by its header.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#pragma pack(push, 1)

struct TROBHDR {
    static constexpr int kTextUnits = 30;
    static constexpr int kPayments = 8;
    // +292 in the register's own file while the receipt is stored unsigned:
    // a refund, or a receipt made from a proforma, carries the number and
    // time of the receipt it refers to, and only this tells them from its
    // own. The upload writes the record number there, so the accounting
    // copy never holds it.
    static constexpr int32_t kStoredUnsigned = -1;

    int32_t posting;            // +0   goods-turnover document (accounting copy), else 0
    int16_t registerNo;         // +4   1..99
    int32_t cashier;            // +6   users-file record number
    int16_t kind;               // +10  0 normal, 1 proforma, 2 copy, 3 training, 4 advance
    int16_t transaction;        // +12  0 sale, 1 refund
    int32_t cardCustomer;       // +14  partner record of the consumer card, 0 none
    char16_t buyerId[30];       // +18  "code:identification", NUL-terminated when shorter
    char16_t buyerOptional[30]; // +78  "code:value"
    int64_t issueTime;          // +138 seconds since 1970; 0 = empty record
    int64_t processorTime;      // +146 processor date-time of the signed receipt; 0 unsigned
    double total;               // +154 negative on a stored refund
    double payments[8];         // +162 by payment entry; entry 1 is cash
    int16_t oldFormatFlag;      // +226 carried over from the 82-byte format
    char16_t invoiceNo[30];     // +228 processor invoice number
    int32_t takenFrom;          // +288 posted receipt this one was taken from (accounting copy), 0 none
    int32_t sourceRecord;       // +292 record in the register's own file (accounting copy);
                                //      in the register's own file kStoredUnsigned or 0
    int32_t firstLine;          // +296 line-file record of the first line
    int32_t lineCount;          // +300

    // Texts stop at the field's end when a file holds no terminator.
    std::u16string GetBuyerId() const { return Text(buyerId); }
    std::u16string GetBuyerOptional() const { return Text(buyerOptional); }
    std::u16string GetInvoiceNo() const { return Text(invoiceNo); }
    // At most 29 units are kept, followed by a NUL and zero fill.
    void SetBuyerId(std::u16string_view text) { SetText(buyerId, text); }
    void SetBuyerOptional(std::u16string_view text) { SetText(buyerOptional, text); }
    void SetInvoiceNo(std::u16string_view text) { SetText(invoiceNo, text); }

    // Entries 0..6, plus entry 7 when all8.
    double SumPayments(bool all8) const;
    void ClearPayments();
    bool IsEmpty() const { return issueTime == 0; }

private:
    // Through a copy: a packed record may place the field at an odd address.
    static std::u16string Text(const void* field);
    static void SetText(void* field, std::u16string_view text);
};

struct TROBROP {
    int16_t deleted;     // +0  0 in use, 1 deleted
    int32_t goods;       // +2  goods-master record number
    int32_t auxiliary;   // +6  0 at the register; a copy of receipts stores a record count
    double price;        // +10 unit price
    double quantity;     // +18 negative in a stored refund
    int16_t taxLabel;    // +26 tax label index of the goods
    float taxRate;       // +28 percent
    int16_t carried;     // +32 carried along unchanged
};

// The receipt header before the 304-byte format (12-byte prefix, no header block).
struct TROBHDR_OLD {
    int32_t posting;     // +0
    int16_t registerNo;  // +4
    int32_t cashier;     // +6
    int32_t customer;    // +10
    int32_t time;        // +14 32-bit seconds since 1970
    double total;        // +18
    double payment1;     // +26 -> entry 1 when > 0
    double payment3;     // +34 -> entry 3 when > 0
    double payment2;     // +42 -> entry 2 when > 0
    double payment7;     // +50 -> entry 7 when != 0
    double payment5;     // +58 -> entry 5 when > 0
    int16_t flag;        // +66 -> +226; when set, entry 4 = the total
    int32_t receiptNo;   // +68 -> invoice number "register/receipt"
    int32_t number;      // +72 -> +292
    int32_t firstLine;   // +76
    int16_t lineCount;   // +80
};

#pragma pack(pop)

static_assert(sizeof(TROBHDR) == 304);
static_assert(offsetof(TROBHDR, posting) == 0);
static_assert(offsetof(TROBHDR, registerNo) == 4);
static_assert(offsetof(TROBHDR, cashier) == 6);
static_assert(offsetof(TROBHDR, kind) == 10);
static_assert(offsetof(TROBHDR, transaction) == 12);
static_assert(offsetof(TROBHDR, cardCustomer) == 14);
static_assert(offsetof(TROBHDR, buyerId) == 18);
static_assert(offsetof(TROBHDR, buyerOptional) == 78);
static_assert(offsetof(TROBHDR, issueTime) == 138);
static_assert(offsetof(TROBHDR, processorTime) == 146);
static_assert(offsetof(TROBHDR, total) == 154);
static_assert(offsetof(TROBHDR, payments) == 162);
static_assert(offsetof(TROBHDR, oldFormatFlag) == 226);
static_assert(offsetof(TROBHDR, invoiceNo) == 228);
static_assert(offsetof(TROBHDR, takenFrom) == 288);
static_assert(offsetof(TROBHDR, sourceRecord) == 292);
static_assert(offsetof(TROBHDR, firstLine) == 296);
static_assert(offsetof(TROBHDR, lineCount) == 300);

static_assert(sizeof(TROBROP) == 34);
static_assert(offsetof(TROBROP, deleted) == 0);
static_assert(offsetof(TROBROP, goods) == 2);
static_assert(offsetof(TROBROP, auxiliary) == 6);
static_assert(offsetof(TROBROP, price) == 10);
static_assert(offsetof(TROBROP, quantity) == 18);
static_assert(offsetof(TROBROP, taxLabel) == 26);
static_assert(offsetof(TROBROP, taxRate) == 28);
static_assert(offsetof(TROBROP, carried) == 32);

static_assert(sizeof(TROBHDR_OLD) == 82);
static_assert(offsetof(TROBHDR_OLD, registerNo) == 4);
static_assert(offsetof(TROBHDR_OLD, cashier) == 6);
static_assert(offsetof(TROBHDR_OLD, customer) == 10);
static_assert(offsetof(TROBHDR_OLD, time) == 14);
static_assert(offsetof(TROBHDR_OLD, total) == 18);
static_assert(offsetof(TROBHDR_OLD, payment1) == 26);
static_assert(offsetof(TROBHDR_OLD, payment3) == 34);
static_assert(offsetof(TROBHDR_OLD, payment2) == 42);
static_assert(offsetof(TROBHDR_OLD, payment7) == 50);
static_assert(offsetof(TROBHDR_OLD, payment5) == 58);
static_assert(offsetof(TROBHDR_OLD, flag) == 66);
static_assert(offsetof(TROBHDR_OLD, receiptNo) == 68);
static_assert(offsetof(TROBHDR_OLD, number) == 72);
static_assert(offsetof(TROBHDR_OLD, firstLine) == 76);
static_assert(offsetof(TROBHDR_OLD, lineCount) == 80);

// The 304-byte header of an old 82-byte record; every field the old format
// lacks is 0.
TROBHDR ConvertOldReceipt(const TROBHDR_OLD& old);

// The kinds and transactions a receipt search accepts: bit n accepts value n.
class CRacFilter {
public:
    // all: kinds 0..4 and both transactions; otherwise nothing.
    explicit CRacFilter(bool all);

    // The mask becomes the OR of 1 << (value mod 32); an empty list gives 0.
    void SetKinds(std::initializer_list<int16_t> kinds) { kinds_ = MaskOf(kinds.begin(), kinds.end()); }
    void SetTransactions(std::initializer_list<int16_t> t) { transactions_ = MaskOf(t.begin(), t.end()); }
    template <class It>
    void SetKinds(It first, It last) { kinds_ = MaskOf(first, last); }
    template <class It>
    void SetTransactions(It first, It last) { transactions_ = MaskOf(first, last); }

    // Values read from a file outside 0..31 are never accepted.
    bool Accepts(const TROBHDR& header) const;

    uint32_t Kinds() const { return kinds_; }
    uint32_t Transactions() const { return transactions_; }

private:
    template <class It>
    static uint32_t MaskOf(It first, It last) {
        uint32_t mask = 0;
        for (; first != last; ++first)
            mask |= 1u << (static_cast<unsigned>(static_cast<uint16_t>(*first)) % 32);
        return mask;
    }

    uint32_t kinds_;
    uint32_t transactions_;
};
