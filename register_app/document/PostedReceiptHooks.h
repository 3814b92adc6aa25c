#pragma once
// What the refund, proforma and posted-receipt commands ask of the application: whether the
// accounting database can be searched now, and the receipt search dialog.
// With none installed the database counts as unavailable and nothing is
// chosen.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "platform/sys/scoped_hook.h"

namespace doc {

// False while the link has not connected since start or cannot reach the
// database now.
using DatabaseCheck = std::function<bool()>;
DatabaseCheck SetDatabaseCheck(DatabaseCheck check);
using ScopedDatabaseCheck = sys::ScopedHook<DatabaseCheck, &SetDatabaseCheck>;
bool DatabaseAvailable();

// A stored receipt chosen in the search: its header and lines as stored,
// and its record number when it came from the year before's set (else 0).
struct PickedReceipt {
    TROBHDR header{};
    std::vector<TROBROP> lines;
    int32_t previousYearRecord = 0;
};
// nullopt: cancelled, closed without a row, or the sets could not be
// opened (reported by the runner).
using PostedReceiptRunner = std::function<std::optional<PickedReceipt>(const CRacFilter& filter)>;
PostedReceiptRunner SetPostedReceiptRunner(PostedReceiptRunner runner);
using ScopedPostedReceiptRunner = sys::ScopedHook<PostedReceiptRunner, &SetPostedReceiptRunner>;
std::optional<PickedReceipt> RunPostedReceiptSearch(const CRacFilter& filter);

constexpr const char16_t* kDatabaseUnavailable =
    u"Vesbo baza podataka nije dostupna. Proknjiženi računi se ne mogu pretraživati.";

}  // namespace doc
