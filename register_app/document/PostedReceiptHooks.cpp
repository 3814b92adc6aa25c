/*
 * Holds two process-wide hooks, a database check and a receipt search, each in a function-local
 * static created on first use. Installing one returns the previous hook so that the caller can
 * restore it.
 */
#include "register_app/document/PostedReceiptHooks.h"

#include <utility>

namespace doc {
namespace {

DatabaseCheck& databaseCheck() {
    static DatabaseCheck check;
    return check;
}

PostedReceiptRunner& postedReceiptRunner() {
    static PostedReceiptRunner runner;
    return runner;
}

}  // namespace

DatabaseCheck SetDatabaseCheck(DatabaseCheck check) { return std::exchange(databaseCheck(), std::move(check)); }

bool DatabaseAvailable() { return databaseCheck() && databaseCheck()(); }

PostedReceiptRunner SetPostedReceiptRunner(PostedReceiptRunner runner) {
    return std::exchange(postedReceiptRunner(), std::move(runner));
}

std::optional<PickedReceipt> RunPostedReceiptSearch(const CRacFilter& filter) {
    if (!postedReceiptRunner())
        return std::nullopt;
    return postedReceiptRunner()(filter);
}

}  // namespace doc
