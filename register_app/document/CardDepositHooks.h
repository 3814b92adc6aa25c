#pragma once
// The card-deposit dialog, which the application installs as it installs the
// other dialogs of the receipt document. With none installed every deposit is
// cancelled.
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/sys/scoped_hook.h"

class CTrobKup;

namespace doc {

// What the cashier confirmed: the card's customer and the two amounts.
struct CardDeposit {
    int32_t customer = 0;  // accounting number; 0 none shown
    double cheque = 0;     // payment slot 3
    double cash = 0;       // payment slot 1
};

// Runs the dialog on the customer file, showing accountingNo's card first
// (0: none); nullopt unless it ended with OK.
using CardDepositRunner = std::function<std::optional<CardDeposit>(CTrobKup& customers, int32_t accountingNo)>;
CardDepositRunner SetCardDepositRunner(CardDepositRunner runner);
using ScopedCardDepositRunner = sys::ScopedHook<CardDepositRunner, &SetCardDepositRunner>;
std::optional<CardDeposit> RunCardDepositDialog(CTrobKup& customers, int32_t accountingNo);

}  // namespace doc
