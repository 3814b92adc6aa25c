#pragma once
// What a correct processor checks in an invoice request, on the wire: amounts
// are JSON numbers with 3 (quantity) or 2 decimals, each line's totalAmount is
// quantity × unitPrice exact in decimal, rounded to cents with the half cent
// away from zero, labels are defined, items are present, and the kind texts
// are known.
#include <optional>
#include <set>
#include <string>

namespace processor_sim {

struct CheckFailure {
    int code;              // 2800 missing, 2805 invalid value, 2806 format, 2807 empty, 2310 labels
    std::string property;  // the request field
};

std::optional<CheckFailure> CheckInvoiceRequest(const std::string& body, const std::set<std::string>& labels);

}  // namespace processor_sim
