/*
 * Works out how one receipt is paid, directly on the payment slots of the caller's header, and
 * keeps the buyer texts, card rows, paid sum and change beside them as its own state. Init fills
 * that state from the header. Later edits come in through Taken or LookUpCard, and both run
 * Recompute, which may rewrite the cash slot before it sets paidSum and change. PayEnabled,
 * ChangeLabel and CheckCheque read that change, so they need a Recompute after a slot is altered.
 * Check reports the first failure and changes nothing; the buyer texts reach the header through
 * CommitBuyer.
 */
#include "register_app/document/PaymentLogic.h"

#include <algorithm>
#include <cmath>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/Numbers.h"
#include "register_app/files/CKupSifr.h"
#include "register_app/files/CTrobKup.h"

namespace doc {

namespace {

// format is ASCII: the number's text is code page 1250.
std::u16string Shown(std::string_view format, double value) {
    return MLib::Cp1250ToUtf16(MLib::FormatDecimalPrintf(format, value));
}

// Absorbs binary rounding noise when amounts are compared. It is well below one cent, so with a
// limit of 500.00 a payment of 500.0005 passes and 500.01 does not.
constexpr double kTolerance = 0.001;

}  // namespace

bool KupSifrCodeTables::HasCode(int list, std::u16string_view code) const {
    return kinds_.FindCode(code, list == 0) >= 0;
}

bool KupSifrCodeTables::IdValid(int list, std::u16string_view code, std::u16string_view id) const {
    return kinds_.CheckBuyerId(code, id, list == 0);
}

std::u16string KupSifrCodeTables::Description(int list, std::u16string_view code) const {
    const auto entries = kinds_.GetEntries(list == 0);
    // The index is used on entries, so both calls must pass the same list flag. An unknown code
    // gives an empty text.
    const int at = kinds_.FindCode(code, list == 0);
    return at >= 0 && static_cast<size_t>(at) < entries.size() ? entries[at].text : std::u16string();
}

void SplitBuyerText(std::u16string_view text, std::u16string& code, std::u16string& value) {
    // Just the first colon counts: "10:12:3" gives code "10" and value "12:3", while ":123" has no
    // code and stays whole as the value.
    const size_t colon = text.find(u':');
    if (colon != std::u16string_view::npos && colon > 0) {
        code = text.substr(0, colon);
        value = text.substr(colon + 1);
    } else {
        code.clear();
        value = text;
    }
}

PaymentLogic::PaymentLogic(TROBHDR& header, CTrobKup& customers, PaymentSettings settings)
    : header_(header), customers_(customers), settings_(settings) {}

double PaymentLogic::SlotValue(int slot) const {
    return header_.payments[slot];
}

void PaymentLogic::Init() {
    amount = MLib::RoundTo(header_.total, 2);
    SplitBuyerText(header_.GetBuyerId(), buyerCode, buyerIdText);
    SplitBuyerText(header_.GetBuyerOptional(), optCode, optValue);
    cardAvailable = 0;
    // Cash already in the header counts as typed, so the Recompute below does not replace it. This
    // must be set before that call.
    cashTyped = Cash() > 0;
    if (header_.cardCustomer != 0) {
        if (customers_.FindByAccountingNo(header_.cardCustomer))
            cardAvailable = MLib::RoundTo(customers_.Rec().GetCardAvailable(), 2);
        else
            header_.cardCustomer = 0;
    }
    ShowCard();
    // ShowCard may have raised this for a stored card; clearing it afterwards drops that request
    // while the dialog is being initialised.
    wantPaymentSection = false;
    Recompute();
}

void PaymentLogic::Taken(double cashBefore) {
    // Cash that Recompute filled in comes back from the dialog unchanged and must not count as
    // typed, or it would stop following the other fields. Typing 0 hands the field back to the
    // automatic fill.
    if (Cash() != cashBefore)
        cashTyped = Cash() > 0;
    Recompute();
}

void PaymentLogic::Recompute() {
    paidSum = MLib::RoundTo(header_.SumPayments(true), 2);
    // Cash covers what the other slots leave open. With 1000 due and 300 on the card it becomes
    // 700 and change is 0; with 1200 on the card it is held at 0 and change is 200.
    if (settings_.payDialogOption && !cashTyped)
        SetSlot(1, std::max(0.0, MLib::RoundTo(amount - (paidSum - Cash()), 2)));
    // Summed again because the cash slot may just have changed.
    paidSum = header_.SumPayments(true);
    change = MLib::RoundTo(paidSum - amount, 2);
}

std::optional<int> PaymentLogic::CardSlot() const {
    // Slot 7 exists in the header but is not among the seven payment fields, so a card set to it
    // has no slot to pay through.
    if (header_.cardCustomer == 0 || settings_.cardPaymentSlot < 0 || settings_.cardPaymentSlot > 6)
        return std::nullopt;
    return settings_.cardPaymentSlot;
}

void PaymentLogic::LookUpCard() {
    const bool found = !cardId.empty() && customers_.FindById(cardId.substr(0, kCardIdLength));
    // Must be set before CardSlot is asked, since that returns nothing while the header has no
    // card customer.
    header_.cardCustomer = found ? customers_.Rec().GetAccountingNo() : 0;
    if (found) {
        cardAvailable = MLib::RoundTo(customers_.Rec().GetCardAvailable(), 2);
        const auto slot = CardSlot();
        if (slot && cardAvailable > 0) {
            // The card payment replaces whatever was entered before. With 2000 due and 500
            // available the card pays 500, and Recompute may then fill cash with 1500.
            header_.ClearPayments();
            // Held to the receipt's amount as well, and Check later uses this value as the cap for
            // the card's slot.
            cardAvailable = std::min(amount, cardAvailable);
            SetSlot(*slot, cardAvailable);
        } else {
            // Nothing left on the card, or its slot is never sent: the card
            // pays nothing and cash offers the rest.
            if (settings_.cardPaymentSlot >= 0 && settings_.cardPaymentSlot <= 7)
                SetSlot(settings_.cardPaymentSlot, 0);
            cardAvailable = 0;
            // The old cash is cleared first so that the sum in the next line holds the other
            // payments alone.
            SetSlot(1, 0);
            SetSlot(1, std::max(0.0, MLib::RoundTo(amount - header_.SumPayments(true), 2)));
        }
    }
    // Lets Recompute fill cash again, even if it was typed before the lookup.
    cashTyped = false;
    Recompute();
    ShowCard();
}

void PaymentLogic::ShowCard() {
    // Uses the customer file's current record when it is already the right one and searches for it
    // otherwise.
    if (header_.cardCustomer != 0 &&
        (customers_.Rec().GetAccountingNo() == header_.cardCustomer ||
         customers_.FindByAccountingNo(header_.cardCustomer))) {
        const KupRecord& c = customers_.Rec();
        SplitBuyerText(c.GetBuyerId(), buyerCode, buyerIdText);
        cardId = c.GetCode();
        // Positive means the customer owes. Debit 300 and credit 500 give -200, shown as a balance
        // of 200.00, and with a limit of 1000 purchases up to 1200.00 are offered.
        const double balance = c.GetCardDebit() - c.GetCardCredit();
        cardRows[0] = c.GetName();
        cardRows[1] = c.GetAddress1();
        cardRows[2] = c.GetAddress2();
        cardRows[3] = c.GetPlace();
        cardRows[4] = balance > 0 ? Shown("Dug kartice: %.2f", balance) : Shown("Stanje kartice: %.2f", 0.0 - balance);
        cardRows[5] = Shown("Limit: %.2f", c.GetCardLimit());
        cardRows[6] = Shown("Kupovina do: %.2f din", std::max(0.0, c.GetCardLimit() - balance));
        cardShown = true;
        wantPaymentSection = !buyerCode.empty() && !buyerIdText.empty();
        return;
    }
    // Buyer fields are cleared just when they came from a card shown earlier; those split from the
    // header or typed without a card stay.
    if (cardShown) {
        buyerCode.clear();
        buyerIdText.clear();
    }
    cardRows = {};
    if (!cardId.empty())
        cardRows[0] = u"NIJE PRONAĐEN KUPAC!";
    cardShown = false;
}

int PaymentLogic::MaxIdLength(std::u16string_view code) const {
    // One character goes to the colon that CommitBuyer puts between code and ID, so a
    // two-character code leaves 26.
    return kHeaderTextLength - static_cast<int>(code.size()) - 1;
}

std::optional<PaymentFailure> PaymentLogic::CheckCode(int list, int control, const std::u16string& code) const {
    if (code.empty())
        return std::nullopt;
    if (code.size() != kCodeLength)
        return PaymentFailure{control, u"Šifra mora biti dvocifrena."};
    if (settings_.codes && !settings_.codes->HasCode(list, code))
        return PaymentFailure{control, u"Nepostojeća šifra"};
    return std::nullopt;
}

std::optional<PaymentFailure> PaymentLogic::CheckId(int list, int control, const std::u16string& code,
                                                    const std::u16string& id) const {
    // An empty code and an empty ID together mean that no buyer was given, which is accepted here;
    // Check decides when a buyer is required.
    if (code.empty()) {
        if (!id.empty())
            return PaymentFailure{control, u"Nije dozvoljen unos ID bez šifre ID-a."};
        return std::nullopt;
    }
    if (id.size() < 2)
        return PaymentFailure{control, u"ID ne može biti prazan."};
    const int most = MaxIdLength(code);
    if (static_cast<int>(id.size()) > most)
        return PaymentFailure{control, u"ID može imati najviše " + MLib::Cp1250ToUtf16(std::to_string(most)) +
                                           u" znakova uz ovu šifru."};
    if (settings_.codes && !settings_.codes->IdValid(list, code, id))
        return PaymentFailure{control, u"Netačan ID:\n" + settings_.codes->Description(list, code)};
    return std::nullopt;
}

std::optional<PaymentFailure> PaymentLogic::Check() const {
    using namespace plati;
    // The exchange's order: cash, cheque, card, instant, wire, voucher, other.
    static constexpr int kOrder[] = {1, 3, 2, 6, 4, 5, 0};
    // A refund pays back onto the card: no cap.
    const int cardSlot = IsRefund() ? -1 : CardSlot().value_or(-1);
    for (int slot : kOrder) {
        const double v = SlotValue(slot);
        const int field = kSlotField[slot];
        if (auto refusal = AmountRefusal(v))
            return PaymentFailure{field, *refusal};
        // With cardSlot at -1 no slot matches, so a refund or a receipt without a usable card
        // skips this cap.
        if (slot == cardSlot && v > cardAvailable + kTolerance)
            return PaymentFailure{field, u"Maksimalna uplata potrošačkom karticom je " + Shown("%.2f", cardAvailable) + u" din"};
        // The wire limit gives way when the card itself pays through slot 4, where the card's own
        // cap applies.
        if (slot == 4 && cardSlot != 4 && v > header_.total + kTolerance)
            return PaymentFailure{field, u"Uplata virmanom ne može biti veća od iznosa računa"};
    }
    if (Enabled(kCardId) && cardId.size() > kCardIdLength)
        return PaymentFailure{kCardId, u"Najviše 37 znakova."};
    if (Enabled(kBuyerCode)) {
        // The code is checked before the ID, because the ID's length limit and its rule both
        // depend on the code.
        if (auto f = CheckCode(0, kBuyerCode, buyerCode))
            return f;
        if (buyerCode.empty()) {
            if (IsRefund())
                return PaymentFailure{kBuyerCode, u"Kod refundacije šifra i ID kupca su obavezni.", true};
            if (!optCode.empty() && Enabled(kOptCode))
                return PaymentFailure{kBuyerCode, u"ID kupca je obavezan podatak ako je uneto opciono polje kupca.",
                                      true};
        }
        if (auto f = CheckId(0, kBuyerId, buyerCode, buyerIdText))
            return f;
    }
    if (Enabled(kOptCode)) {
        if (auto f = CheckCode(1, kOptCode, optCode))
            return f;
        if (auto f = CheckId(1, kOptValue, optCode, optValue))
            return f;
    }
    return std::nullopt;
}

std::optional<PaymentFailure> PaymentLogic::CheckCheque() const {
    const double cheque = SlotValue(3);
    // The limit is a percentage of the cheque, not of the receipt. For 1000 due, a cheque of 1200
    // and 10 percent, 120 may be returned, so change of 200 is refused.
    if (cheque > amount && change > settings_.maxChequeChangePct * cheque / 100)
        return PaymentFailure{plati::kCheque, u"Preveliki kusur za iznos čeka.\nUmanjiti vrednost čeka!"};
    return std::nullopt;
}

void PaymentLogic::CommitBuyer() {
    const auto joined = [](const std::u16string& code, const std::u16string& value) {
        // Reverses SplitBuyerText. Without a code the value is dropped and the header field
        // becomes empty.
        return code.empty() ? std::u16string() : code + u":" + value;
    };
    // A disabled field leaves the header's text as it was.
    if (Enabled(plati::kBuyerCode))
        header_.SetBuyerId(joined(buyerCode, buyerIdText));
    if (Enabled(plati::kOptCode))
        header_.SetBuyerOptional(joined(optCode, optValue));
}

bool PaymentLogic::PayEnabled() const {
    // A sale may be overpaid and gives change, but a refund or proforma must match the amount
    // exactly.
    return !(change < 0 || (change != 0 && (IsRefund() || IsProforma())));
}

std::u16string PaymentLogic::ChangeLabel() const {
    if (PayEnabled())
        return u"Povraćaj:";
    return IsRefund() ? u"Ostatak za isplatu:" : u"Ostatak za uplatu:";
}

// Turns a shortfall into a positive remainder: -250 is shown as 250 still to pay. An overpaid
// refund therefore shows a negative remainder.
double PaymentLogic::ShownChange() const { return PayEnabled() ? change : -change; }

bool PaymentLogic::Enabled(int control) const {
    using namespace plati;
    switch (control) {
    case kCardId:
        return settings_.consumerCards && !IsProforma();
    case kBuyerCode:
    case kBuyerId:
        return !IsProforma();
    case kOptCode:
    case kOptValue:
        return !(IsProforma() || IsTraining() || IsRefund());
    case kCardList:
        return CardListEnabled();
    case kPay:
        return PayEnabled();
    default:
        return true;
    }
}

std::optional<std::u16string> AmountRefusal(double typed) {
    if (typed >= 0 && typed <= PaymentLogic::kMaxAmount)  // false for NaN
        return std::nullopt;
    return u"Unesite broj između 0 i 999999999,99.";
}

}  // namespace doc
