#pragma once
// The receipt document's host for tests: each part is settable, and one left
// unset answers as no window would (cursor untouched, dialogs cancelled, no
// cashier, database unavailable). Printouts are kept, lines and picture, and
// succeed unless printFails, when the job fails as an unreachable printer does.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "register_app/document/DocumentHost.h"

namespace doc_test {

class TestDocumentHost : public doc::DocumentHost {
public:
    std::function<void(bool show)> cursor;
    doc::DiscountRunner discount;
    doc::PaymentDialogRunner payment;
    const doc::BuyerCodeTables* codes = nullptr;
    doc::Cashier cashier;
    std::function<void()> poll;
    doc::CardDepositRunner cardDeposit;
    std::function<bool()> database;
    doc::PostedReceiptRunner postedSearch;
    // Replaces the kept printouts when set.
    std::function<bool(std::vector<PrintLine>& lines, const std::string& qr, MsgList* messages)> print;

    bool printFails = false;
    std::vector<std::vector<PrintLine>> printouts;
    std::vector<std::string> pictures;

    void ShowCursor(bool show) override {
        if (cursor)
            cursor(show);
    }
    std::optional<double> RunDiscountDialog(const doc::DiscountRequest& request) override {
        return discount ? discount(request) : std::nullopt;
    }
    bool RunPaymentDialog(doc::PaymentLogic& logic) override { return payment && payment(logic); }
    const doc::BuyerCodeTables* BuyerCodes() const override { return codes; }
    doc::Cashier LoggedInCashier() const override { return cashier; }
    void PollLink() override {
        if (poll)
            poll();
    }
    std::optional<doc::CardDeposit> RunCardDepositDialog(CTrobKup& customers, int32_t accountingNo) override {
        return cardDeposit ? cardDeposit(customers, accountingNo) : std::nullopt;
    }
    bool DatabaseAvailable() const override { return database && database(); }
    std::optional<doc::PickedReceipt> RunPostedReceiptSearch(const CRacFilter& filter) override {
        return postedSearch ? postedSearch(filter) : std::nullopt;
    }
    bool Print(std::vector<PrintLine>& lines, const std::string& qr, MsgList* messages) override {
        if (print)
            return print(lines, qr, messages);
        if (printFails) {
            MsgList item = MakeMsgList(u"Štampač \"test\" nije dostupan.", false, false, kSeverityError, true);
            if (messages)
                messages->insert(messages->end(), item.begin(), item.end());
            return false;
        }
        printouts.push_back(lines);
        pictures.push_back(qr);
        return true;
    }
};

}  // namespace doc_test
