/*
 * Rebuilds the register's tax label table from the tax categories a processor reports. Fill drops
 * the previous content, then turns the rates it is given into display rows and, where a label is
 * one the register knows, into an entry of labels. A label's position in kTaxLabels is also its
 * index in labels, so Entry can answer by index alone.
 */
#include "fiscal_client/processor/CTaxRateTable.h"

#include "fiscal_client/models/TaxCategory.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/utf.h"

void CTaxRateTable::Reset() {
    labels.assign(kTaxLabels.size(), TaxLabelEntry{});
    for (size_t i = 0; i < kTaxLabels.size(); ++i)
        labels[i].label.assign(1, kTaxLabels[i]);
}

void CTaxRateTable::Fill(const std::vector<std::shared_ptr<TaxCategory>>& categories, int64_t from) {
    validFrom = from;
    Reset();
    rows.clear();
    definedCount = 0;
    for (const auto& category : categories) {
        if (!category)
            continue;
        for (const auto& rate : category->getTaxRates()) {
            if (!rate)
                continue;
            TaxRateRow row{sys::fromUtf8(category->getName()), sys::fromUtf8(category->getCategoryType()),
                           sys::fromUtf8(rate->getLabel()), rate->getRate()};
            // Found as a whole text at its first occurrence: an empty label
            // is the blank at 0, and a label the list lacks only gets a row.
            const size_t at = kTaxLabels.find(row.label);
            if (at != std::u16string_view::npos) {
                // The third character of kTaxLabels is found at 2 and fills labels[2]; the row
                // keeps the unrounded rate.
                TaxLabelEntry& entry = labels[at];
                entry.defined = 1;
                entry.rate = MLib::RoundTo(row.rate, 2);
                ++definedCount;
            }
            rows.push_back(std::move(row));
        }
    }
}

const TaxLabelEntry& CTaxRateTable::Entry(int index) const {
    // Static, so the reference returned for an index out of range stays valid after the call.
    static const TaxLabelEntry undefined;
    if (index < 0 || static_cast<size_t>(index) >= labels.size())
        return undefined;
    return labels[static_cast<size_t>(index)];
}
