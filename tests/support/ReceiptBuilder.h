#pragma once
// Register receipts for tests, named field by field with designated
// initializers; every field not named is 0 (a receipt of register 1 issued
// at 1000, not signed). Header() and Lines() give the stored records;
// StageReceipt puts them into a header set, ready to write.
//   TROBHDR h = ReceiptSpec{.issued = 5, .signedAt = 9, .invoice = u"A", .paid = {{1, 10.0}}}.Header();
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "accounting_db/CTrobHdrSet.h"
#include "accounting_db/ReceiptRecords.h"

namespace testing_support {

struct LineSpec {
    int32_t goods = 0;
    double quantity = 0;
    double price = 0;
    int16_t label = 0;  // tax label index
    float rate = 0;     // percent
    int32_t auxiliary = 0;
    int16_t carried = 0;

    TROBROP Line() const {
        TROBROP l{};
        l.goods = goods;
        l.quantity = quantity;
        l.price = price;
        l.taxLabel = label;
        l.taxRate = rate;
        l.auxiliary = auxiliary;
        l.carried = carried;
        return l;
    }
};

struct ReceiptSpec {
    int16_t reg = 1;
    int64_t issued = 1000;
    int64_t signedAt = 0;
    std::u16string invoice = {};
    int16_t kind = 0;
    int16_t transaction = 0;
    int16_t flag = 0;     // carried over from the old format
    int32_t posting = 0;
    int32_t source = 0;   // record in the register's own file
    int32_t cashier = 0;
    int32_t customer = 0;  // the consumer card's partner
    double total = 0;
    std::vector<std::pair<int, double>> paid = {};  // entry, amount
    int32_t lineCount = 0;  // what a header written alone claims; Write counts the lines
    std::vector<LineSpec> lines = {};

    TROBHDR Header() const {
        TROBHDR h{};
        h.registerNo = reg;
        h.issueTime = issued;
        h.processorTime = signedAt;
        h.SetInvoiceNo(invoice);
        h.kind = kind;
        h.transaction = transaction;
        h.oldFormatFlag = flag;
        h.posting = posting;
        h.sourceRecord = source;
        h.cashier = cashier;
        h.cardCustomer = customer;
        h.total = total;
        for (auto [entry, amount] : paid)
            h.payments[entry] = amount;
        h.lineCount = lineCount;
        return h;
    }
    std::vector<TROBROP> Lines() const {
        std::vector<TROBROP> out;
        for (const LineSpec& l : lines)
            out.push_back(l.Line());
        return out;
    }
};

// The receipt becomes the set's current one: its header, then each line
// stored as a new one, as the register enters them; nothing is written.
inline void StageReceipt(CTrobHdrSet& set, const ReceiptSpec& receipt) {
    set.Clear();
    set.Header() = receipt.Header();
    for (const TROBROP& line : receipt.Lines()) {
        set.Lines().Clear();
        set.Lines().Line() = line;
        set.Lines().StoreLine(false);
    }
}

}  // namespace testing_support
