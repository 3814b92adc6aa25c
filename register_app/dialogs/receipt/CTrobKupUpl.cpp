/*
 * Collects a cheque and a cash amount for a customer card and shows the card found in the caller's
 * CTrobKup. The customer set's current record is shared state: the constructor and LookUp position
 * it, and ShowCard reads it right afterwards to fill rows_ and the identifier field. Leaving the
 * identifier field triggers the lookup. accept() stores the amounts only once both pass, and
 * Runner reads them together with found_ after the dialog closes.
 */
#include "register_app/dialogs/receipt/CTrobKupUpl.h"

#include <QHeaderView>

#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

#include "foundation/mlib/NumberText.h"
#include "foundation/ui/Balloon.h"
#include "foundation/ui/Strings.h"
#include "foundation/ui/UserDialogsCommon.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/KeyboardDialog.h"
#include "platform/sys/msgbox.h"
#include "register_app/dialogs/receipt/DialogLists.h"
#include "register_app/document/DialogRules.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/files/CTrobKup.h"

CTrobKupUpl::CTrobKupUpl(CTrobKup& customers, int32_t accountingNo, QWidget* parent)
    : QDialog(parent), customers_(customers), found_(accountingNo) {
    plat::setControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Uplata na karticu"));
    id_ = new plat::FieldEdit(this);
    plat::setControlId(id_, kIdField);
    id_->setMaxLength(37);
    // The star also lets the field be empty, which LookUp treats as no identifier typed.
    id_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), id_));
    chequeField_ = new plat::FieldEdit(this, true);
    plat::setControlId(chequeField_, kChequeId);
    cashField_ = new plat::FieldEdit(this, true);
    plat::setControlId(cashField_, kCashId);
    for (auto* f : {chequeField_, cashField_}) {
        f->setAlignment(Qt::AlignRight);
        f->setText(QStringLiteral("0,00"));
    }
    model_ = new RowsModel({{QString(), 32, Qt::AlignLeft}},
                           [this](int row, int) { return QString::fromStdU16String(rows_[static_cast<size_t>(row)]); },
                           this);
    model_->SetRowCount(7);
    list_ = MakeDialogList(this, kListId, model_, false);
    // Neither focus nor selection: the list only displays, and the keyboard skips it.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // All seven rows in sight: the last one is what the card can still pay.
    list_->setMinimumHeight(7 * list_->verticalHeader()->defaultSectionSize() + 2 * list_->frameWidth());

    auto* form = new QFormLayout;
    form->addRow(new QLabel(QStringLiteral("ID kupca:"), this), id_);
    form->addRow(new QLabel(QStringLiteral("Ček:"), this), chequeField_);
    form->addRow(new QLabel(QStringLiteral("Gotovina:"), this), cashField_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(list_);
    layout->addLayout(user_dialogs::OkCancelRow(this, QStringLiteral("Plati")));
    id_->installEventFilter(this);
    plat::attachKeyboardDialog(this, IDOK);

    // Positions the set before ShowCard reads its current record. False tells ShowCard that nobody
    // typed an identifier, so an unknown card is not described as a failed entry.
    customers_.FindByAccountingNo(found_);
    ShowCard(false);
    id_->setFocus();
}

bool CTrobKupUpl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == id_ && event->type() == QEvent::FocusOut)
        LookUp();
    return QDialog::eventFilter(watched, event);
}

void CTrobKupUpl::LookUp() {
    const std::u16string typed = id_->text().toStdU16String();
    customers_.FindById(typed);
    // Record number 0 means nothing was found; found_ then becomes 0 too, so a customer shown
    // earlier is not handed back for an identifier that matches none.
    found_ = customers_.GetRecordNumber() != 0 ? customers_.Rec().GetAccountingNo() : 0;
    ShowCard(!typed.empty());
}

void CTrobKupUpl::ShowCard(bool idTyped) {
    // Both tests are needed: the set may have a current record while found_ is 0, and that record
    // must not be shown as the customer.
    const bool known = customers_.GetRecordNumber() != 0 && found_ != 0;
    rows_ = doc::CardRows(known ? &customers_.Rec() : nullptr, idTyped);
    model_->SetRowCount(7);
    // An unknown identifier is cleared from the field, and a known one is replaced by the code
    // stored in the record.
    id_->setText(known ? QString::fromStdU16String(customers_.Rec().GetCode()) : QString());
}

void CTrobKupUpl::accept() {
    const double cheque = MLib::ParseDecimal(chequeField_->text().toStdU16String());
    const double cash = MLib::ParseDecimal(cashField_->text().toStdU16String());
    // The cheque is checked before the cash, and the first refusal ends the attempt. With a
    // refused cheque and a good cash amount neither is stored, the dialog stays open and the
    // cheque text is selected for retyping.
    for (auto [field, amount] : {std::pair{chequeField_, cheque}, std::pair{cashField_, cash}})
        if (auto refusal = doc::AmountRefusal(amount)) {
            ShowBalloonMsgFor(IDS_ERROR, QString::fromStdU16String(*refusal), field, BalloonIconError);
            field->setFocus();
            field->selectAll();
            return;
        }
    cheque_ = cheque;
    cash_ = cash;
    QDialog::accept();
}

doc::CardDepositRunner CTrobKupUpl::Runner(QWidget* parent) {
    return [parent](CTrobKup& customers, int32_t accountingNo) -> std::optional<doc::CardDeposit> {
        CTrobKupUpl dlg(customers, accountingNo, parent);
        if (dlg.exec() != QDialog::Accepted)
            return std::nullopt;
        return doc::CardDeposit{dlg.AccountingNo(), dlg.Cheque(), dlg.Cash()};
    };
}
