/*
 * Keeps one runner for the whole process in a function-local static, and installing another hands
 * back the one it replaces, so the caller can put it back later.
 */
#include "register_app/document/CardDepositHooks.h"

#include <utility>

namespace doc {
namespace {

CardDepositRunner& cardDepositRunner() {
    static CardDepositRunner runner;
    return runner;
}

}  // namespace

CardDepositRunner SetCardDepositRunner(CardDepositRunner runner) {
    return std::exchange(cardDepositRunner(), std::move(runner));
}

std::optional<CardDeposit> RunCardDepositDialog(CTrobKup& customers, int32_t accountingNo) {
    if (!cardDepositRunner())
        return std::nullopt;
    return cardDepositRunner()(customers, accountingNo);
}

}  // namespace doc
