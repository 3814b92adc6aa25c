#pragma once
// The stored receipts of the premises in the accounting database, searched
// by time and a part of the invoice number, this business year's and, from
// 2023 on, the year before's when its receipt file exists. Each entry keeps
// the set it came from, so a receipt of the year before loads from that
// year's files, never from this year's record of the same number.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "foundation/recset/DataLocation.h"
#include "register_app/document/DialogRules.h"

class CTrobRacFiles;
class CTrobHdrSet;

namespace doc {

class ReceiptSearch {
public:
    // Opens the sets; a file error passes on.
    ReceiptSearch(const DataLocation& current, int businessYear, const CRacFilter& filter);
    ~ReceiptSearch();

    bool HasPreviousYear() const { return previous_ != nullptr; }
    int BusinessYear() const { return year_; }

    // Collects the receipts in the window the date gives whose invoice
    // number holds the text, in the order the time walks found them (the
    // year before first, each year oldest first), and lists them newest
    // first as rows; receipts of one date-time keep their order. Only
    // those are copied: a search over two years may pass 400,000 headers.
    void Search(int64_t now, int64_t date, int64_t defaultDate, std::u16string_view text);
    const std::vector<FoundReceipt>& Entries() const { return entries_; }
    const std::vector<int>& Rows() const { return rows_; }
    const FoundReceipt& Row(int row) const { return entries_[static_cast<size_t>(rows_[static_cast<size_t>(row)])]; }

    // Loads the row's receipt, header and lines, as the current receipt of
    // the set it came from, and returns that set.
    CTrobHdrSet& Load(int row);

private:
    int year_;
    CRacFilter filter_;
    std::unique_ptr<CTrobRacFiles> current_;
    std::unique_ptr<CTrobRacFiles> previous_;
    std::vector<FoundReceipt> entries_;
    std::vector<int64_t> times_;  // the entries' date-times, to order the rows
    std::vector<int> rows_;
};

}  // namespace doc
