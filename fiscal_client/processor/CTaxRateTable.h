#pragma once
// What the processor said about its tax rates at the last status answer: for
// each label the register knows, whether the processor defines it and at
// which rate, and every rate of the current group as it came (for display).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace io::swagger::client::model {
class TaxCategory;
}

// The labels by tax label index: 0 the blank (no label), 1..9 the Cyrillic
// capitals goods records and receipt lines refer to.
inline constexpr std::u16string_view kTaxLabels = u" \u0410\u0413\u0414\u0402\u0415\u0416\u0418\u0408\u041A";

struct TaxLabelEntry {
    uint8_t defined = 0;
    std::u16string label;  // one character of kTaxLabels
    double rate = 0;       // percent, rounded to 2 decimals; 0 while not defined
};

struct TaxRateRow {
    std::u16string categoryName;
    std::u16string categoryType;
    std::u16string label;  // as received
    double rate = 0;       // as received, not rounded
};

class CTaxRateTable {
public:
    using TaxCategory = io::swagger::client::model::TaxCategory;

    CTaxRateTable() { Reset(); }

    // Every label not defined, at rate 0.
    void Reset();
    // Replaces the content with the processor's current group.
    void Fill(const std::vector<std::shared_ptr<TaxCategory>>& categories, int64_t validFrom);

    // The entry at a tax label index; outside 0..9 (the accounting side's
    // eleventh letter included) an entry that is not defined.
    const TaxLabelEntry& Entry(int index) const;
    bool IsDefined(int index) const { return Entry(index).defined != 0; }

    std::vector<TaxLabelEntry> labels;
    int64_t validFrom = 0;
    std::vector<TaxRateRow> rows;
    int32_t definedCount = 0;
};
