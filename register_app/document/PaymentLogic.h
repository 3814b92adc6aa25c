#pragma once
// What the payment dialog computes and checks, without a display: the seven
// payment fields over the header's payment slots, the buyer fields, the
// consumer-card lookup, the change or the rest still to pay, and which
// controls are enabled. The dialog moves its controls' texts in and out and
// asks this class; tests drive it directly.
//
// Amounts stay positive in memory for a refund too; a stored refund is
// negated only in the copy that is written.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "accounting_db/ReceiptRecords.h"

class CKupSifr;
class CTrobKup;

namespace doc {

// Control ids of the payment dialog (template 161).
namespace plati {
constexpr int kOther = 1016, kVoucher = 1025, kWire = 1015, kInstant = 1023, kCard = 1018, kCheque = 1019,
              kCash = 1020;
constexpr int kCardId = 1010, kCardList = 1021;
constexpr int kBuyerCode = 1191, kBuyerId = 1192, kOptCode = 1193, kOptValue = 1194;
constexpr int kAmount = 1024, kPaidSum = 1101, kChange = 1022, kChangeLabel = 1102;
constexpr int kPay = 1;
// The payment slot of each payment field, by slot.
constexpr std::array<int, 7> kSlotField = {kOther, kCash, kCard, kCheque, kWire, kVoucher, kInstant};
}  // namespace plati

// The buyer-code tables as the payment dialog uses them: list 0 holds the
// buyer-id codes, list 1 the optional-field codes.
class BuyerCodeTables {
public:
    virtual ~BuyerCodeTables() = default;
    virtual bool HasCode(int list, std::u16string_view code) const = 0;
    // The code's rule accepts the ID.
    virtual bool IdValid(int list, std::u16string_view code, std::u16string_view id) const = 0;
    virtual std::u16string Description(int list, std::u16string_view code) const = 0;
};

// The register's buyer-code tables (CKupSifr) seen as the dialog uses them.
class KupSifrCodeTables : public BuyerCodeTables {
public:
    explicit KupSifrCodeTables(const CKupSifr& kinds) : kinds_(kinds) {}
    bool HasCode(int list, std::u16string_view code) const override;
    bool IdValid(int list, std::u16string_view code, std::u16string_view id) const override;
    std::u16string Description(int list, std::u16string_view code) const override;

private:
    const CKupSifr& kinds_;
};

// The buyer-code list dialog on list 0 or 1: the chosen code, nullopt when
// cancelled.
using BuyerCodeListRunner = std::function<std::optional<std::u16string>(int list)>;

struct PaymentSettings {
    bool consumerCards = false;
    bool payDialogOption = false;
    double maxChequeChangePct = 0;
    int cardPaymentSlot = 2;
    // Null: every two-character code is known and every ID is accepted.
    const BuyerCodeTables* codes = nullptr;
};

// A failed check: the control to show the balloon beside and its text.
struct PaymentFailure {
    int control = 0;
    std::u16string message;
    bool toCustomerSection = false;  // the keyboard moves to the "Kupac" section first
    bool operator==(const PaymentFailure&) const = default;
};

class PaymentLogic {
public:
    static constexpr double kMaxAmount = 999999999.99;
    static constexpr int kCardIdLength = 37;
    static constexpr int kCodeLength = 2;
    // A header text field holds 29 characters.
    static constexpr int kHeaderTextLength = TROBHDR::kTextUnits - 1;

    PaymentLogic(TROBHDR& header, CTrobKup& customers, PaymentSettings settings);

    // Initialisation before the dialog shows: the amount, the buyer fields
    // split from the header, the card of the header looked up again (a card
    // number no longer filed is dropped, never charged to whoever the
    // customer file shows), recompute and state.
    void Init();

    bool IsRefund() const { return header_.transaction == 1; }
    bool IsProforma() const { return header_.kind == 1; }
    bool IsTraining() const { return header_.kind == 3; }

    // Payment slot 0..7 of the header.
    double SlotValue(int slot) const;
    void SetSlot(int slot, double value) { header_.payments[slot] = value; }
    double Cash() const { return SlotValue(1); }

    // After the dialog took its values: notes whether cash was typed, then
    // recomputes. cashBefore is the cash amount before the values were taken.
    void Taken(double cashBefore);
    void Recompute();

    // The consumer-card lookup on the text of field 1010.
    void LookUpCard();
    // Rows 0..6 of the card list and field texts from the card in the header.
    void ShowCard();

    // The checks of the data exchange, in its order; the first failure.
    std::optional<PaymentFailure> Check() const;
    // The cheque rule of the confirmation.
    std::optional<PaymentFailure> CheckCheque() const;
    // Writes the buyer fields into the header (code ":" ID).
    void CommitBuyer();

    // State.
    bool PayEnabled() const;
    std::u16string ChangeLabel() const;
    double ShownChange() const;
    bool Enabled(int control) const;
    bool CardListEnabled() const { return header_.cardCustomer != 0; }
    // Longest ID that fits beside the code in the header's 29 characters.
    int MaxIdLength(std::u16string_view code) const;

    TROBHDR& Header() { return header_; }
    const TROBHDR& Header() const { return header_; }
    const PaymentSettings& Settings() const { return settings_; }

    // Field texts.
    std::u16string cardId, buyerCode, buyerIdText, optCode, optValue;
    std::array<std::u16string, 7> cardRows;

    double amount = 0;
    double paidSum = 0;
    double change = 0;
    double cardAvailable = 0;
    bool cashTyped = false;
    bool customerSection = true;
    bool cardShown = false;
    // ShowCard found both buyer fields filled and wants the payment section.
    bool wantPaymentSection = false;

private:
    std::optional<PaymentFailure> CheckCode(int list, int control, const std::u16string& code) const;
    std::optional<PaymentFailure> CheckId(int list, int control, const std::u16string& code,
                                          const std::u16string& id) const;
    // The card's slot when a card is in use and it pays through a sent slot.
    std::optional<int> CardSlot() const;

    TROBHDR& header_;
    CTrobKup& customers_;
    PaymentSettings settings_;
};

// "code:value" split at the first ':' that is not the first character.
void SplitBuyerText(std::u16string_view text, std::u16string& code, std::u16string& value);

// A typed amount of money (a payment, a cash float, a card deposit's cheque or
// cash): finite and 0 to PaymentLogic::kMaxAmount. Otherwise the text of the
// balloon beside the field, "Unesite broj između 0 i 999999999,99.".
std::optional<std::u16string> AmountRefusal(double typed);

}  // namespace doc
