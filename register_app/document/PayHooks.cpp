/*
 * Keeps one callback per slot in function-local statics; each setter swaps in the new one and
 * returns the former, so it can be restored. The functions that use a slot test it first and fall
 * back to false, an empty Cashier or doing nothing.
 */
#include "register_app/document/PayHooks.h"

#include <utility>

#include "register_app/document/PaymentLogic.h"

namespace doc {
namespace {

template <class Hook>
Hook& Slot() {
    static Hook hook;
    return hook;
}

// Both commands share the type Command, so Slot<Command> would give them one static; these empty
// tags make a separate one for each.
struct CopyTag {};
struct PollTag {};
template <class Tag>
Command& CommandSlot() {
    static Command command;
    return command;
}

}  // namespace

PaymentDialogRunner SetPaymentDialogRunner(PaymentDialogRunner runner) {
    return std::exchange(Slot<PaymentDialogRunner>(), std::move(runner));
}

bool RunPaymentDialog(PaymentLogic& logic) {
    auto& runner = Slot<PaymentDialogRunner>();
    return runner && runner(logic);
}

CashierSource SetCashierSource(CashierSource source) {
    return std::exchange(Slot<CashierSource>(), std::move(source));
}

Cashier LoggedInCashier() {
    auto& source = Slot<CashierSource>();
    return source ? source() : Cashier{};
}

Command SetCopyCommand(Command command) { return std::exchange(CommandSlot<CopyTag>(), std::move(command)); }

void RunCopyCommand() {
    if (auto& c = CommandSlot<CopyTag>())
        c();
}

Command SetLinkPoll(Command command) { return std::exchange(CommandSlot<PollTag>(), std::move(command)); }

void PollLink() {
    if (auto& c = CommandSlot<PollTag>())
        c();
}

}  // namespace doc
