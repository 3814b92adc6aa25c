/*
 * Moves payment and buyer texts between the fields and a doc::PaymentLogic owned by the caller,
 * which holds the values and does the arithmetic. Input follows one cycle: remember the old cash,
 * read the fields through DoDataExchange, let the logic recompute with Taken, then write
 * everything back with PutValues and ShowState. logic_.customerSection says which half has the
 * keyboard, and ApplySection turns it into focus policies. OnOK, the accelerators and the card
 * field's focus-out all enter this cycle, and only OnOK from the pay button can accept the dialog.
 */
#include "register_app/dialogs/receipt/CTrobPlati.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "foundation/mlib/NumberText.h"
#include "foundation/ui/Balloon.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/KeyboardDialog.h"
#include "register_app/dialogs/receipt/KupSifrDlg.h"

namespace plati = doc::plati;

namespace {

constexpr unsigned kErrorTitle = 131;  // "Greška"

QString Amount(double v) { return QString::fromStdString(MLib::FormatDecimal(v, 2)); }
QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// The payment fields in the order of the template, with their captions.
struct SlotField {
    // Indexes both slots_ and plati::kSlotField, so the row on screen and the slot number are
    // independent: the third row, "Virman:", is slot 4.
    int slot;
    const char16_t* caption;
};
// Each slot from 0 to 6 must appear exactly once, because later loops use all seven entries of
// slots_ without a null test.
constexpr SlotField kSlotFields[] = {
    {0, u"Ostalo:"}, {5, u"Vaučer:"}, {4, u"Virman:"}, {6, u"Instant (IPS):"},
    {2, u"Platna kartica:"}, {3, u"Ček:"}, {1, u"Gotovina:"},
};

}  // namespace

CTrobPlati::CTrobPlati(doc::PaymentLogic& logic, doc::BuyerCodeListRunner codeList, QWidget* parent)
    : CMyDialogEx(kTemplate, parent), logic_(logic), codeList_(std::move(codeList)) {
    // Has to come before the controls are filled, since the refund test and PutValues read what it
    // sets up.
    logic_.Init();
    BuildControls();
    if (logic_.IsRefund()) {
        setWindowTitle(QStringLiteral("Ispalata po refundaciji"));
        amountLabel_->setText(QStringLiteral("Iznos refund.:"));
        paidSumLabel_->setText(QStringLiteral("Zbir isplata:"));
        paymentBox_->setTitle(QStringLiteral("Isplata:"));
        // One palette, taken from the cash field, colours all seven fields and their sum, marking
        // money that is paid out.
        QPalette red = slots_[1]->palette();
        red.setColor(QPalette::Text, Qt::red);
        red.setColor(QPalette::Base, Qt::white);
        for (auto* field : slots_)
            field->setPalette(red);
        paidSum_->setPalette(red);
    } else {
        setWindowTitle(QStringLiteral("Uplata računa"));
    }
    cardId_->setEnabled(logic_.Settings().consumerCards);
    PutValues();
    // Counts the card text shown at the start as already looked up, so merely passing through the
    // field starts no lookup.
    lookedUp_ = cardId_->text();
    ShowState();
    // The payment section takes the keyboard.
    logic_.customerSection = false;
    ApplySection(true);

    plat::AcceleratorScope scope;
    scope.tables = {plat::acceleratorTable(plat::accel::kFieldsTable), plat::acceleratorTable(plat::accel::kOkTable)};
    scope.target = this;
    // k and K, shifted or not, are the one way to the section switch.
    scope.hook = [this](QKeyEvent& key) {
        // Compares the produced text, not the key code, and lets everything but a key press pass,
        // so one stroke switches the section once.
        if (key.type() != QEvent::KeyPress || (key.text() != QLatin1String("k") && key.text() != QLatin1String("K")))
            return false;
        SwitchSection();
        return true;
    };
    scope.onCommand = [this](int command) { return OnCommand(command); };
    plat::attachAccelerators(this, std::move(scope));
}

CTrobPlati::~CTrobPlati() = default;

void CTrobPlati::BuildControls() {
    auto* grid = new QGridLayout(this);
    paymentBox_ = new QGroupBox(QStringLiteral("Uplata"), this);
    plat::setControlId(paymentBox_, 1554);
    auto* payGrid = new QGridLayout(paymentBox_);
    int row = 0;
    for (const SlotField& f : kSlotFields) {
        auto* edit = new plat::FieldEdit(paymentBox_, true);
        plat::setControlId(edit, plati::kSlotField[f.slot]);
        payGrid->addWidget(new QLabel(Q(f.caption), paymentBox_), row, 0);
        payGrid->addWidget(edit, row++, 1);
        slots_[f.slot] = edit;
    }
    pay_ = new QPushButton(QStringLiteral("Plati"), paymentBox_);
    plat::setControlId(pay_, plati::kPay);
    // QDialog makes push buttons auto-default, and Enter in a text field would then click this one
    // and pay.
    pay_->setAutoDefault(false);
    pay_->setDefault(false);
    connect(pay_, &QPushButton::clicked, this, [this] {
        // OnOK pays only when the pay button has the focus, and a click does not give it that
        // while the customer section has set its policy to NoFocus.
        pay_->setFocus();
        OnOK();
    });
    payGrid->addWidget(pay_, row, 1);

    auto* buyerBox = new QGroupBox(QStringLiteral("Kupac"), this);
    auto* buyerGrid = new QGridLayout(buyerBox);
    const auto field = [&](int id, int maxLength) {
        auto* e = new plat::FieldEdit(buyerBox, false);
        plat::setControlId(e, id);
        e->setMaxLength(maxLength);
        return e;
    };
    cardId_ = field(plati::kCardId, doc::PaymentLogic::kCardIdLength);
    cardId_->installEventFilter(this);
    buyerGrid->addWidget(new QLabel(QStringLiteral("ID potrošača:"), buyerBox), 0, 0);
    buyerGrid->addWidget(cardId_, 0, 1);
    cardList_ = new QListWidget(buyerBox);
    plat::setControlId(cardList_, plati::kCardList);
    cardList_->setFocusPolicy(Qt::NoFocus);
    cardList_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('X')) * 32);
    // PutValues writes to item(0) to item(6) without a check, so all seven must exist from the
    // start.
    for (int i = 0; i < 7; ++i)
        cardList_->addItem(QString());
    buyerGrid->addWidget(cardList_, 1, 0, 1, 2);
    buyerGrid->addWidget(new QLabel(QStringLiteral("Identifikacija kupca:"), buyerBox), 2, 0, 1, 2);
    buyerCode_ = field(plati::kBuyerCode, doc::PaymentLogic::kCodeLength);
    buyerId_ = field(plati::kBuyerId, doc::PaymentLogic::kHeaderTextLength);
    buyerGrid->addWidget(new QLabel(QStringLiteral("Šifra:"), buyerBox), 3, 0);
    buyerGrid->addWidget(buyerCode_, 3, 1);
    buyerGrid->addWidget(new QLabel(QStringLiteral("ID:"), buyerBox), 4, 0);
    buyerGrid->addWidget(buyerId_, 4, 1);
    buyerGrid->addWidget(new QLabel(QStringLiteral("Opciono polje kupca:"), buyerBox), 5, 0, 1, 2);
    optCode_ = field(plati::kOptCode, doc::PaymentLogic::kCodeLength);
    optValue_ = field(plati::kOptValue, doc::PaymentLogic::kHeaderTextLength);
    buyerGrid->addWidget(new QLabel(QStringLiteral("Šifra:"), buyerBox), 6, 0);
    buyerGrid->addWidget(optCode_, 6, 1);
    buyerGrid->addWidget(new QLabel(QStringLiteral("ID:"), buyerBox), 7, 0);
    buyerGrid->addWidget(optValue_, 7, 1);

    const auto display = [&](int id) {
        auto* e = new plat::FieldEdit(this, false);
        plat::setControlId(e, id);
        e->setReadOnly(true);
        // Computed values only: read-only, and left out when the keyboard moves between fields.
        e->setFocusPolicy(Qt::NoFocus);
        return e;
    };
    amount_ = display(plati::kAmount);
    paidSum_ = display(plati::kPaidSum);
    change_ = display(plati::kChange);
    amountLabel_ = new QLabel(QStringLiteral("Iznos računa:"), this);
    plat::setControlId(amountLabel_, 1555);
    paidSumLabel_ = new QLabel(QStringLiteral("Zbir uplata:"), this);
    plat::setControlId(paidSumLabel_, 1556);
    changeLabel_ = new QLabel(QStringLiteral("Povraćaj:"), this);
    plat::setControlId(changeLabel_, plati::kChangeLabel);

    grid->addWidget(buyerBox, 0, 0, 4, 1);
    grid->addWidget(paymentBox_, 0, 1, 1, 2);
    grid->addWidget(amountLabel_, 1, 1);
    grid->addWidget(amount_, 1, 2);
    grid->addWidget(paidSumLabel_, 2, 1);
    grid->addWidget(paidSum_, 2, 2);
    grid->addWidget(changeLabel_, 3, 1);
    grid->addWidget(change_, 3, 2);
}

void CTrobPlati::DoDataExchange(DataExchange& dx) {
    // Writing to the screen bypasses the DDX calls, because PutValues also refreshes the sums and
    // the card rows.
    if (!dx.save()) {
        PutValues();
        return;
    }
    // The exchange's order: cash, cheque, card, instant, wire, voucher, other.
    for (int slot : {1, 3, 2, 6, 4, 5, 0}) {
        // Slots are reached through accessors, so each value passes through a local variable and
        // is handed back with SetSlot.
        double v = logic_.SlotValue(slot);
        DDX_Text(dx, plati::kSlotField[slot], v);
        logic_.SetSlot(slot, v);
    }
    DDX_Text(dx, plati::kCardId, logic_.cardId);
    DDX_Text(dx, plati::kBuyerCode, logic_.buyerCode);
    DDX_Text(dx, plati::kBuyerId, logic_.buyerIdText);
    DDX_Text(dx, plati::kOptCode, logic_.optCode);
    DDX_Text(dx, plati::kOptValue, logic_.optValue);
    // TakeValues also comes through here to store half-finished input, which must not raise a
    // message.
    if (!IsChecking())
        return;
    if (auto failure = logic_.Check()) {
        // The fields of the customer section refuse the focus while the payment section is active,
        // so the section is opened before the failing control is prepared. False leaves the focus
        // alone, since the failing control is to get it.
        if (failure->toCustomerSection && !logic_.customerSection) {
            logic_.customerSection = true;
            ApplySection(false);
        }
        dx.PrepareCtrl(failure->control);
        Fail(Q(failure->message));
    }
}

// Rewrites every field from the logic, so text not yet taken is lost; callers read the fields
// first. Amounts come back with two decimals, so a typed 5 is shown with its decimals added.
void CTrobPlati::PutValues() {
    for (int slot = 0; slot < 7; ++slot)
        slots_[slot]->setText(Amount(logic_.SlotValue(slot)));
    amount_->setText(Amount(logic_.amount));
    paidSum_->setText(Amount(logic_.paidSum));
    change_->setText(Amount(logic_.ShownChange()));
    cardId_->setText(Q(logic_.cardId));
    buyerCode_->setText(Q(logic_.buyerCode));
    buyerId_->setText(Q(logic_.buyerIdText));
    optCode_->setText(Q(logic_.optCode));
    optValue_->setText(Q(logic_.optValue));
    for (int i = 0; i < 7; ++i)
        cardList_->item(i)->setText(Q(logic_.cardRows[i]));
    // The room for the identifier depends on the buyer code. A negative result becomes 0: -3 would
    // give a field that takes no characters.
    buyerId_->setMaxLength(std::max(0, logic_.MaxIdLength(logic_.buyerCode)));
}

void CTrobPlati::ShowState() {
    cardList_->setEnabled(logic_.CardListEnabled());
    changeLabel_->setText(Q(logic_.ChangeLabel()));
    pay_->setEnabled(logic_.PayEnabled());
    // The logic decides by control number, so these fields need the ids BuildControls gave them.
    for (auto* w : {cardId_, buyerCode_, buyerId_, optCode_, optValue_})
        w->setEnabled(logic_.Enabled(plat::controlId(w)));
}

// Gives one section StrongFocus and the other NoFocus, which keeps field-to-field movement inside
// the active section. It reads logic_.customerSection, so the flag must be set before the call.
void CTrobPlati::ApplySection(bool moveFocus) {
    const bool customer = logic_.customerSection;
    for (QWidget* w : {static_cast<QWidget*>(cardId_), static_cast<QWidget*>(buyerCode_),
                       static_cast<QWidget*>(buyerId_), static_cast<QWidget*>(optCode_),
                       static_cast<QWidget*>(optValue_)})
        w->setFocusPolicy(customer ? Qt::StrongFocus : Qt::NoFocus);
    for (QWidget* w : slots_)
        w->setFocusPolicy(customer ? Qt::NoFocus : Qt::StrongFocus);
    pay_->setFocusPolicy(customer ? Qt::NoFocus : Qt::StrongFocus);
    if (!moveFocus)
        return;
    // The customer section starts at the card field, or at the buyer code where consumer cards are
    // switched off; the payment section starts at cash, slot 1.
    QWidget* target = customer ? (logic_.Settings().consumerCards ? cardId_ : buyerCode_)
                               : static_cast<QWidget*>(slots_[1]);
    // A disabled widget cannot take the focus, so the next usable field gets it instead.
    if (target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
    else
        plat::nextField(this);
}

void CTrobPlati::TakeValues() {
    // Read before the exchange overwrites it, because Taken needs the cash amount as it was before
    // this input.
    const double cash = logic_.Cash();
    UpdateData(true);
    logic_.Taken(cash);
    PutValues();
    ShowState();
}

void CTrobPlati::SwitchSection() {
    // The typed texts go into the logic before the section changes, so nothing entered in the old
    // one is lost.
    TakeValues();
    logic_.customerSection = !logic_.customerSection;
    ApplySection(true);
}

void CTrobPlati::CardLookup() {
    // Leaving the field unchanged keeps the payments typed since.
    if (cardId_->text() == lookedUp_)
        return;
    // Noted before the fields are rewritten, so another focus-out during the update finds the text
    // unchanged and returns at once.
    lookedUp_ = cardId_->text();
    TakeValues();
    logic_.LookUpCard();
    PutValues();
    ShowState();
    // PutValues shows the logic's card text, which the lookup may have changed; that text is now
    // the one to compare with.
    lookedUp_ = cardId_->text();
    // The switch happens only when the logic asks for it and the customer section is still active,
    // so a focus already among the payments is not moved.
    if (logic_.wantPaymentSection && logic_.customerSection) {
        logic_.customerSection = false;
        ApplySection(true);
    }
}

void CTrobPlati::OnOK() {
    // Remembered first, because the exchange and the enabling of fields below can move the focus,
    // and the rest depends on where Enter was pressed.
    QWidget* focus = focusWidget();
    const bool onPay = focus == pay_;
    const double cash = logic_.Cash();
    // On failure the method stops here: nothing is recomputed, and the focus is not advanced past
    // the failing field.
    if (!UpdateDataChecked(onPay, true))
        return;
    logic_.Taken(cash);
    if (onPay)
        logic_.customerSection = false;
    PutValues();
    ShowState();
    // The number picks the list: 0 for the buyer code, 1 for the optional field. It opens only
    // from the field where Enter was pressed, and only if that field is enabled and empty. Without
    // a runner or a choice the code stays empty and the focus simply moves on.
    for (auto [edit, list] : {std::pair{buyerCode_, 0}, std::pair{optCode_, 1}}) {
        if (focus == edit && logic_.Enabled(plat::controlId(edit)) && edit->text().isEmpty()) {
            if (auto code = codeList_ ? codeList_(list) : std::nullopt) {
                (list == 0 ? logic_.buyerCode : logic_.optCode) = *code;
                // Shows the chosen code and also adjusts the identifier's length limit to it.
                PutValues();
            }
        }
    }
    if (!onPay) {
        plat::nextField(this);
        return;
    }
    // The cheque check comes after the general ones and only when paying; a failure keeps the
    // dialog open with the cheque field focused.
    if (auto failure = logic_.CheckCheque()) {
        ShowBalloonMsgFor(kErrorTitle, Q(failure->message), slots_[3], BalloonIconError);
        slots_[3]->setFocus();
        return;
    }
    // Left until every check has passed, so a refused payment does not commit the buyer.
    logic_.CommitBuyer();
    accept();
}

bool CTrobPlati::OnCommand(int command) {
    switch (command) {
    case plat::accel::kCardSection:
        SwitchSection();
        return true;
    case plat::accel::kNextField:
    case plat::accel::kPrevField:
        // Values are taken before the focus moves, so the sums are up to date when the next field
        // is reached.
        TakeValues();
        command == plat::accel::kNextField ? plat::nextField(this) : plat::prevField(this);
        return true;
    case plat::accel::kOk:
        OnOK();
        return true;
    default:
        return false;
    }
}

bool CTrobPlati::eventFilter(QObject* watched, QEvent* event) {
    // The visibility test ignores focus-outs while the dialog is not on screen, such as those
    // during construction or closing.
    if (watched == cardId_ && event->type() == QEvent::FocusOut && isVisible()) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup is not leaving the field, so a half-typed
        // card number is not looked up.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            CardLookup();
    }
    return CMyDialogEx::eventFilter(watched, event);
}

// The bool only says whether payment was accepted; the values themselves stay in the caller's
// logic. The code-list runner is copied into each dialog, so the returned function can be called
// repeatedly.
doc::PaymentDialogRunner MakePaymentDialogRunner(doc::BuyerCodeListRunner codeList, QWidget* parent) {
    return [codeList = std::move(codeList), parent](doc::PaymentLogic& logic) {
        CTrobPlati dialog(logic, codeList, parent);
        return dialog.exec() == QDialog::Accepted;
    };
}

// Holds kinds by reference, so that object must outlive the returned runner. An accepted dialog
// with an empty code counts as no choice.
doc::BuyerCodeListRunner MakeBuyerCodeListRunner(const CKupSifr& kinds, QWidget* parent) {
    return [&kinds, parent](int list) -> std::optional<std::u16string> {
        KupSifrDlg dialog(kinds, list == 0, parent);
        if (dialog.exec() != QDialog::Accepted || dialog.GetCode().empty())
            return std::nullopt;
        return dialog.GetCode();
    };
}
