#pragma once
// What the receipt document asks of the window that shows it, without
// linking its user interface, the accounting link or printing: the mouse
// cursor, the discount, payment, card-deposit and receipt-search dialogs,
// the buyer-code tables, the logged-in cashier, the link's poll, whether the
// accounting database can be searched, and the printer. The window passes
// itself to the document when it makes it; tests pass a stand-in.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "fiscal_client/processor/MsgItem.h"
#include "register_app/document/PrintLine.h"

class CTrobKup;

namespace doc {

class BuyerCodeTables;
class PaymentLogic;

// The discount dialog: line mode (oldValue the goods' list price, newValue
// the line's price) answers the new price; receipt mode (oldValue the
// receipt at list prices, newValue its total) answers the discount percent.
struct DiscountRequest {
    enum Mode { Receipt = 0, Line = 1 };
    Mode mode = Line;
    double oldValue = 0;
    double newValue = 0;
};

struct Cashier {
    int32_t number = 0;   // users-file record number; 0 nobody
    std::u16string name;
};

// What the cashier confirmed in the card-deposit dialog: the card's customer
// and the two amounts.
struct CardDeposit {
    int32_t customer = 0;  // accounting number; 0 none shown
    double cheque = 0;     // payment slot 3
    double cash = 0;       // payment slot 1
};

// A stored receipt chosen in the search: its header and lines as stored,
// and its record number when it came from the year before's set (else 0).
struct PickedReceipt {
    TROBHDR header{};
    std::vector<TROBROP> lines;
    int32_t previousYearRecord = 0;
};

constexpr const char16_t* kDatabaseUnavailable =
    u"Vesbo baza podataka nije dostupna. Proknjiženi računi se ne mogu pretraživati.";

class DocumentHost {
public:
    virtual ~DocumentHost() = default;

    // Adds one to (true) or takes one from (false) the cursor's show counter.
    virtual void ShowCursor(bool show) = 0;
    // nullopt: cancelled.
    virtual std::optional<double> RunDiscountDialog(const DiscountRequest& request) = 0;
    // Runs the payment dialog on the logic (which it initialises); true on "Plati".
    virtual bool RunPaymentDialog(PaymentLogic& logic) = 0;
    // The tables the payment dialog checks buyer codes with; null: every
    // two-character code is known and every ID is accepted.
    virtual const BuyerCodeTables* BuyerCodes() const = 0;
    virtual Cashier LoggedInCashier() const = 0;
    // The accounting link's poll, after a receipt was stored.
    virtual void PollLink() = 0;
    // The card-deposit dialog on the customer file, showing accountingNo's
    // card first (0: none); nullopt unless it ended with OK.
    virtual std::optional<CardDeposit> RunCardDepositDialog(CTrobKup& customers, int32_t accountingNo) = 0;
    // False while the link has not connected since start or cannot reach the
    // database now.
    virtual bool DatabaseAvailable() const = 0;
    // The receipt search. nullopt: cancelled, closed without a row, or the
    // sets could not be opened (reported by the search).
    virtual std::optional<PickedReceipt> RunPostedReceiptSearch(const CRacFilter& filter) = 0;
    // Prints the lines and the QR image (GIF or PNG bytes, empty for none)
    // once; with the configuration's printLatin the Cyrillic texts are made
    // Latin in place. False when the job failed: one error item, added to
    // messages when given (so a command shows one box), else shown at once.
    virtual bool Print(std::vector<PrintLine>& lines, const std::string& qrImage, MsgList* messages = nullptr) = 0;
};

// Nothing to ask: the cursor is left alone, every dialog is cancelled, no
// cashier is logged in, the database is unavailable and no printer is
// reachable. A base for stand-ins that answer only a few calls.
class NullDocumentHost : public DocumentHost {
public:
    void ShowCursor(bool) override {}
    std::optional<double> RunDiscountDialog(const DiscountRequest&) override { return std::nullopt; }
    bool RunPaymentDialog(PaymentLogic&) override { return false; }
    const BuyerCodeTables* BuyerCodes() const override { return nullptr; }
    Cashier LoggedInCashier() const override { return {}; }
    void PollLink() override {}
    std::optional<CardDeposit> RunCardDepositDialog(CTrobKup&, int32_t) override { return std::nullopt; }
    bool DatabaseAvailable() const override { return false; }
    std::optional<PickedReceipt> RunPostedReceiptSearch(const CRacFilter&) override { return std::nullopt; }
    bool Print(std::vector<PrintLine>&, const std::string&, MsgList*) override { return false; }
};

// The dialogs as the window holds them: each dialog makes its own.
using DiscountRunner = std::function<std::optional<double>(const DiscountRequest&)>;
using PaymentDialogRunner = std::function<bool(PaymentLogic& logic)>;
using CardDepositRunner = std::function<std::optional<CardDeposit>(CTrobKup& customers, int32_t accountingNo)>;
using PostedReceiptRunner = std::function<std::optional<PickedReceipt>(const CRacFilter& filter)>;

}  // namespace doc
