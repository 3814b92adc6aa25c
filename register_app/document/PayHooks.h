#pragma once
// What paying a receipt asks of the application without linking its user
// interface or the accounting link: the payment dialog, the logged-in
// cashier, the copy command and the link's poll. The application installs
// them; with none installed the dialog is cancelled, no cashier is logged
// in, the copy command and the poll do nothing.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/sys/scoped_hook.h"

namespace doc {

class PaymentLogic;

// Runs the payment dialog on the logic (which it initialises); true on "Plati".
using PaymentDialogRunner = std::function<bool(PaymentLogic& logic)>;
PaymentDialogRunner SetPaymentDialogRunner(PaymentDialogRunner runner);
using ScopedPaymentDialogRunner = sys::ScopedHook<PaymentDialogRunner, &SetPaymentDialogRunner>;
bool RunPaymentDialog(PaymentLogic& logic);

struct Cashier {
    int32_t number = 0;   // users-file record number; 0 nobody
    std::u16string name;
};
using CashierSource = std::function<Cashier()>;
CashierSource SetCashierSource(CashierSource source);
using ScopedCashierSource = sys::ScopedHook<CashierSource, &SetCashierSource>;
Cashier LoggedInCashier();

// A plain command the document starts: the copy of the last receipt, the
// accounting link's poll.
using Command = std::function<void()>;
Command SetCopyCommand(Command command);
using ScopedCopyCommand = sys::ScopedHook<Command, &SetCopyCommand>;
void RunCopyCommand();
Command SetLinkPoll(Command command);
using ScopedLinkPoll = sys::ScopedHook<Command, &SetLinkPoll>;
void PollLink();

}  // namespace doc
