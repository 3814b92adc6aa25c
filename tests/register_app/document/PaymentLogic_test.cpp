// The payment dialog's logic without a display: recompute, state, checks,
// the consumer-card lookup and what reaches the header.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/ByValue.h"
#include "platform/sys/utf.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/files/CTrobKup.h"
#include "tests/support/TempDir.h"

namespace doc {
// Has to stand in namespace doc, where GoogleTest finds it through the argument's type; otherwise
// a failed comparison would not show the control and the message readably.
void PrintTo(const PaymentFailure& f, std::ostream* os) { *os << f.control << " " << sys::toUtf8(f.message); }
}  // namespace doc

namespace {

using doc::PaymentFailure;
using doc::PaymentLogic;
namespace plati = doc::plati;

// A small code table in place of the real ones. List 0 knows 10 and 11, any other list knows only
// 20. Code 11 alone has a rule, an ID of 13 characters, and a description that ends up in the
// refusal message.
class Codes : public doc::BuyerCodeTables {
public:
    bool HasCode(int list, std::u16string_view code) const override {
        return list == 0 ? (code == u"10" || code == u"11") : code == u"20";
    }
    bool IdValid(int, std::u16string_view code, std::u16string_view id) const override {
        return code != u"11" || id.size() == 13;
    }
    std::u16string Description(int, std::u16string_view code) const override {
        return code == u"11" ? u"JMBG, 13 cifara" : u"";
    }
};

// What a card can still pay is limit - debit + credit. That leaves K7 with 5000 - 4500 = 500, K8
// with nothing and K9 with 10000; the card tests rely on these amounts.
struct Customer {
    int32_t accountingNo;
    const char16_t* code;
    const char16_t* buyerId;
    const char16_t* name;
    double debit, credit, limit;
};

class PaymentLogicTest : public ::testing::Test {
protected:
    // Files the three customers and sets up a receipt of 1000 with consumer cards on. Tests change
    // header and settings after this and before Start.
    PaymentLogicTest() {
        for (const Customer& c : {
                 Customer{7, u"K7", u"10:123456789", u"Ana", 4500, 0, 5000},
                 Customer{8, u"K8", u"", u"Bora", 5000, 0, 5000},
                 Customer{9, u"K9", u"", u"Ceca", 0, 0, 10000},
             }) {
            customers.Clear();
            KupRecord& r = customers.Rec();
            r.SetAccountingNo(c.accountingNo);
            r.SetCode(c.code);
            r.SetBuyerId(c.buyerId);
            r.SetName(c.name);
            r.SetCardDebit(c.debit);
            r.SetCardCredit(c.credit);
            r.SetCardLimit(c.limit);
            customers.Save();
        }
        header.total = 1000;
        settings.consumerCards = true;
        settings.maxChequeChangePct = 5;
        settings.codes = &codes;
    }

    // Builds the logic anew over the fixture's header and runs Init, as opening the dialog would.
    // The previous object is destroyed, so a reference from an earlier Start must not be used
    // afterwards.
    PaymentLogic& Start() {
        logic = std::make_unique<PaymentLogic>(header, customers, settings);
        logic->Init();
        return *logic;
    }
    // As the dialog takes typed values: one slot changed, then recompute.
    void Type(int slot, double value) {
        // Taken needs the cash from before the change. Read after SetSlot, a typed cash amount
        // would already have replaced the old one and the two could not be told apart.
        const double cash = logic->Cash();
        logic->SetSlot(slot, value);
        logic->Taken(cash);
    }

    // Stands before customers because the file is opened in this folder; members are built in this
    // order and destroyed in reverse, so the file object goes before its folder.
    testing_support::TempDir dir;
    CTrobKup customers{dir.folder()};
    TROBHDR header{};
    doc::PaymentSettings settings;
    std::unique_ptr<PaymentLogic> logic;
    Codes codes;
};

// Until cash is typed it follows the other slots: a card payment of 300 turns 1000 into 700. Once
// 800 has been typed it stays, even when the card amount goes back to 0, and the missing 200 is
// shown as still to be paid.
TEST_F(PaymentLogicTest, CashOffersTheRestUntilItIsTyped) {
    settings.payDialogOption = true;
    PaymentLogic& p = Start();
    EXPECT_EQ(p.Cash(), 1000);
    EXPECT_EQ(p.change, 0);
    EXPECT_TRUE(p.PayEnabled());
    EXPECT_EQ(p.ChangeLabel(), u"Povraćaj:");

    Type(2, 300);  // "Platna kartica:"
    EXPECT_EQ(p.Cash(), 700);
    EXPECT_TRUE(p.PayEnabled());

    Type(1, 800);
    Type(2, 0);
    EXPECT_EQ(p.Cash(), 800) << "typed cash is not filled in any more";
    EXPECT_EQ(p.ChangeLabel(), u"Ostatak za uplatu:");
    // While the label speaks of a remainder, the shown figure is total minus paid, here 1000 -
    // 800.
    EXPECT_EQ(p.ShownChange(), 200);
    EXPECT_FALSE(p.PayEnabled());

    Type(1, 1200);
    EXPECT_EQ(p.ChangeLabel(), u"Povraćaj:");
    EXPECT_EQ(p.change, 200);
    EXPECT_TRUE(p.PayEnabled());
}

// A refund has no change to give back, so paying out too much blocks payment just as too little
// does. With 600 against 500 the remainder shows as 500 - 600 = -100.
TEST_F(PaymentLogicTest, ARefundIsPaidOutExactly) {
    header.total = 500;  // positive in memory
    header.transaction = 1;
    // Check refuses a refund without a buyer, so the last expectation needs this.
    header.SetBuyerId(u"10:123456789");
    PaymentLogic& p = Start();
    Type(1, 600);
    EXPECT_EQ(p.ChangeLabel(), u"Ostatak za isplatu:");
    EXPECT_EQ(p.ShownChange(), -100);
    EXPECT_FALSE(p.PayEnabled());
    Type(1, 500);
    EXPECT_TRUE(p.PayEnabled());
    EXPECT_EQ(p.Check(), std::nullopt);
}

// The percentage is taken of the cheque, not of the receipt: 1000 for a total of 900 leaves a
// change of 100, which is 10 % of 1000. That breaks the limit of 5 and just meets the limit of 10.
TEST_F(PaymentLogicTest, TheChequeRuleLimitsTheChange) {
    header.total = 900;
    for (double pct : {5.0, 10.0}) {
        settings.maxChequeChangePct = pct;
        // The header outlives each Start, so the cheque from the first round would otherwise still
        // be in its slot.
        header.ClearPayments();
        PaymentLogic& p = Start();
        Type(3, 1000);
        const auto failure = p.CheckCheque();
        if (pct == 5)
            EXPECT_EQ(failure, (PaymentFailure{plati::kCheque, u"Preveliki kusur za iznos čeka.\nUmanjiti vrednost čeka!"}));
        else
            EXPECT_EQ(failure, std::nullopt) << "a change of exactly 10 % is accepted";
    }
}

// K7 has 500 left of a receipt of 1000. The lookup clears the amounts typed before, puts 500 into
// the card's slot and leaves the other 500 open, because cash was typed and is no longer filled
// in.
TEST_F(PaymentLogicTest, ACardPaysWhatItHasLeft) {
    PaymentLogic& p = Start();
    Type(1, 1000);
    Type(5, 20);
    p.cardId = u"K7";
    p.LookUpCard();
    EXPECT_EQ(ByValue(header.cardCustomer), 7);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(ByValue(header.payments[k]), k == 2 ? 500 : 0) << k;
    EXPECT_EQ(p.cardRows[0], u"Ana");
    EXPECT_EQ(p.cardRows[4], u"Dug kartice: 4500,00");
    EXPECT_EQ(p.cardRows[6], u"Kupovina do: 500,00 din");
    EXPECT_EQ(p.ChangeLabel(), u"Ostatak za uplatu:");
    EXPECT_EQ(p.ShownChange(), 500);
    // The customer's filed buyer text 10:123456789 is split into the two dialog fields.
    EXPECT_EQ(p.buyerCode, u"10");
    EXPECT_EQ(p.buyerIdText, u"123456789");
    EXPECT_TRUE(p.wantPaymentSection);

    // The slot accepts a typed amount above the card's limit; it is Check that refuses it.
    Type(2, 600);
    EXPECT_EQ(p.Check(), (PaymentFailure{plati::kCard, u"Maksimalna uplata potrošačkom karticom je 500,00 din"}));
}

// Two ways for a card to pay nothing: K8 has used up its limit, while K9 has 10000 left but is set
// to a slot that cannot carry it. In both, cash still offers the full 1000, so the receipt can be
// paid.
TEST_F(PaymentLogicTest, ACardThatCannotPayLeavesTheAmountToCash) {
    struct Case {
        const char16_t* card;
        int cardSlot;
    } cases[] = {
        {u"K8", 2},  // nothing left
        {u"K9", 7},  // a slot that is never sent
    };
    for (const auto& c : cases) {
        header.ClearPayments();
        settings.cardPaymentSlot = c.cardSlot;
        PaymentLogic& p = Start();
        p.cardId = c.card;
        p.LookUpCard();
        EXPECT_NE(ByValue(header.cardCustomer), 0) << "the card stays named";
        EXPECT_EQ(ByValue(header.payments[c.cardSlot]), 0);
        EXPECT_EQ(p.Cash(), 1000);
        EXPECT_TRUE(p.PayEnabled());
    }
}

// A failed lookup names no customer and only fills the first card row with the notice; the cash
// already typed stays.
TEST_F(PaymentLogicTest, AnUnknownCardIsReported) {
    PaymentLogic& p = Start();
    Type(1, 1000);
    p.cardId = u"nema";
    p.LookUpCard();
    EXPECT_EQ(ByValue(header.cardCustomer), 0);
    EXPECT_EQ(p.cardRows[0], u"NIJE PRONAĐEN KUPAC!");
    EXPECT_EQ(p.Cash(), 1000);
}

TEST_F(PaymentLogicTest, TheHeadersCardIsLookedUpAgain) {
    header.cardCustomer = 9;  // a refund of a card receipt names customer 9
    // Puts the file on another customer on purpose: Init has to search by the header's number, and
    // would show Ana if it used the current record.
    customers.FindByAccountingNo(7);  // while the file shows another one
    PaymentLogic& p = Start();
    EXPECT_EQ(p.cardRows[0], u"Ceca");
    EXPECT_EQ(p.cardId, u"K9");

    header.cardCustomer = 55;  // no longer filed
    // Init also clears a number that finds no customer, so that the header does not keep naming
    // one that is not there.
    Start();
    EXPECT_EQ(ByValue(header.cardCustomer), 0);
}

// Each row breaks one rule of Check or sits just inside it. A wire payment may equal the total but
// not pass it by 0.01. An ID of one character is refused with the message for an empty one, while
// the two characters of the last row pass. An ID of 26 characters passes and 27 do not.
TEST_F(PaymentLogicTest, ChecksOfTheExchange) {
    struct Case {
        const char* what;
        int16_t transaction;
        double wire;
        const char16_t *code, *id, *optCode, *optValue;
        PaymentFailure want;
    } cases[] = {
        {"wire above the total", 0, 1000.01, u"", u"", u"", u"",
         {plati::kWire, u"Uplata virmanom ne može biti veća od iznosa računa"}},
        {"wire at the total", 0, 1000, u"", u"", u"", u"", {}},
        {"one-character code", 0, 0, u"1", u"123", u"", u"", {plati::kBuyerCode, u"Šifra mora biti dvocifrena."}},
        {"unknown code", 0, 0, u"99", u"123", u"", u"", {plati::kBuyerCode, u"Nepostojeća šifra"}},
        {"ID without code", 0, 0, u"", u"123", u"", u"", {plati::kBuyerId, u"Nije dozvoljen unos ID bez šifre ID-a."}},
        {"empty ID", 0, 0, u"10", u"1", u"", u"", {plati::kBuyerId, u"ID ne može biti prazan."}},
        {"ID the code's rule refuses", 0, 0, u"11", u"123", u"", u"", {plati::kBuyerId, u"Netačan ID:\nJMBG, 13 cifara"}},
        {"refund without buyer", 1, 0, u"", u"", u"", u"",
         {plati::kBuyerCode, u"Kod refundacije šifra i ID kupca su obavezni.", true}},
        {"optional field without buyer", 0, 0, u"", u"", u"20", u"X1",
         {plati::kBuyerCode, u"ID kupca je obavezan podatak ako je uneto opciono polje kupca.", true}},
        {"27-character ID", 0, 0, u"10", u"123456789012345678901234567", u"", u"",
         {plati::kBuyerId, u"ID može imati najviše 26 znakova uz ovu šifru."}},
        {"26-character ID", 0, 0, u"10", u"12345678901234567890123456", u"", u"", {}},
        {"optional field", 0, 0, u"10", u"12", u"20", u"X1", {}},
    };
    for (const auto& c : cases) {
        // Starts each row from an empty header, so that a buyer, a refund or payments from the row
        // before cannot decide the result.
        header = TROBHDR{};
        header.total = 1000;
        header.transaction = c.transaction;
        PaymentLogic& p = Start();
        Type(1, 1000);
        Type(4, c.wire);
        p.buyerCode = c.code;
        p.buyerIdText = c.id;
        p.optCode = c.optCode;
        p.optValue = c.optValue;
        const auto failure = p.Check();
        // A row whose expected failure is left empty has control 0, which stands for no failure at
        // all.
        if (c.want.control == 0)
            EXPECT_EQ(failure, std::nullopt) << c.what;
        else
            EXPECT_EQ(failure, c.want) << c.what << ": " << (failure ? sys::toUtf8(failure->message) : "none");
    }
}

// Covers both directions: Init splits the header's buyer into code and ID, and CommitBuyer joins
// them again with a colon. The ID has the full 26 characters, so with the code and colon 29
// characters must reach the header uncut.
TEST_F(PaymentLogicTest, TheBuyerReachesTheHeaderWhole) {
    header.SetBuyerId(u"10:old");
    PaymentLogic& p = Start();
    EXPECT_EQ(p.buyerCode, u"10");
    EXPECT_EQ(p.buyerIdText, u"old");
    p.buyerIdText = u"12345678901234567890123456";
    p.optCode = u"20";
    p.optValue = u"X1";
    ASSERT_EQ(p.Check(), std::nullopt);
    p.CommitBuyer();
    EXPECT_EQ(header.GetBuyerId(), u"10:12345678901234567890123456");
    EXPECT_EQ(header.GetBuyerOptional(), u"20:X1");

    p.buyerCode.clear();
    p.buyerIdText.clear();
    p.optCode.clear();
    p.optValue.clear();
    // With both parts empty the header must get an empty text; a lone colon would count as a
    // buyer.
    p.CommitBuyer();
    EXPECT_EQ(header.GetBuyerId(), u"") << "emptied fields name no buyer";
}

// Kind 1 closes the card, the buyer and the optional field; training and refund close only the
// optional one. The header is filled before Start, so the logic sees the kind from the beginning.
TEST_F(PaymentLogicTest, KindsDisableTheirFields) {
    struct Case {
        int16_t kind, transaction;
        bool card, buyer, optional;
    } cases[] = {
        {0, 0, true, true, true},
        {1, 0, false, false, false},  // proforma
        {3, 0, true, true, false},    // training
        {0, 1, true, true, false},    // refund
    };
    for (const auto& c : cases) {
        header.kind = c.kind;
        header.transaction = c.transaction;
        PaymentLogic& p = Start();
        EXPECT_EQ(p.Enabled(plati::kCardId), c.card) << c.kind << c.transaction;
        EXPECT_EQ(p.Enabled(plati::kBuyerId), c.buyer) << c.kind << c.transaction;
        EXPECT_EQ(p.Enabled(plati::kOptValue), c.optional) << c.kind << c.transaction;
    }
}

// Only the first colon splits, so 10:1:2 gives 10 and 1:2. A colon with nothing before it does not
// split: :123 stays whole as the value and the code is empty.
TEST(SplitBuyerText, SplitsAtAColonAfterTheCode) {
    struct Case {
        const char16_t *text, *code, *value;
    } cases[] = {
        {u"10:123", u"10", u"123"},
        {u":123", u"", u":123"},
        {u"123", u"", u"123"},
        {u"10:1:2", u"10", u"1:2"},
    };
    for (const auto& c : cases) {
        std::u16string code, value;
        doc::SplitBuyerText(c.text, code, value);
        EXPECT_EQ(code, c.code) << sys::toUtf8(c.text);
        EXPECT_EQ(value, c.value) << sys::toUtf8(c.text);
    }
}

}  // namespace
