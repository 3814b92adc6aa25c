/*
 * Lets the cashier edit one amount and hands it back with a print flag. Both buttons and the Enter
 * command end in Take, which parses the text afresh and stores amount and flag only when
 * doc::AmountRefusal has no objection. Until then Amount() still gives the value passed to the
 * constructor, so callers should read the getters after an accepted exec().
 */
#include "register_app/dialogs/receipt/CDepozitDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/mlib/NumberText.h"
#include "foundation/ui/Balloon.h"
#include "foundation/ui/Strings.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/KeyboardDialog.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"
#include "register_app/document/PaymentLogic.h"

CDepozitDlg::CDepozitDlg(double amount, QWidget* parent) : QDialog(parent), amount_(amount) {
    plat::setControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Depozit"));
    field_ = new plat::FieldEdit(this, true);
    plat::setControlId(field_, kAmountId);
    field_->setAlignment(Qt::AlignRight);
    field_->setText(QString::fromStdString(MLib::FormatDecimal(amount, 2)));
    printButton_ = new QPushButton(QStringLiteral("Štampaj"), this);
    plat::setControlId(printButton_, kPrintId);
    auto* ok = new QPushButton(QStringLiteral("U redu"), this);
    plat::setControlId(ok, IDOK);
    // An auto-default button would be pressed by QDialog on Enter in the field; event() decides
    // about Enter instead.
    for (auto* b : {printButton_, ok})
        b->setAutoDefault(false);
    connect(printButton_, &QPushButton::clicked, this, [this] { Take(true); });
    connect(ok, &QPushButton::clicked, this, [this] { Take(false); });
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Iznos depozita:"), field_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(printButton_);
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Checked as the amount is typed, so Enter from the field can reach it.
    connect(field_, &QLineEdit::textChanged, this, [this] { EnablePrint(); });
    plat::attachKeyboardDialog(this, IDOK);
    // The text was set before the signal was connected, so the first state is set by hand: an
    // opening amount of 0 leaves the button off.
    EnablePrint();
    field_->setFocus();
}

void CDepozitDlg::EnablePrint() {
    printButton_->setEnabled(MLib::ParseDecimal(field_->text().toStdU16String()) > 0);
}

void CDepozitDlg::Take(bool print) {
    const double amount = MLib::ParseDecimal(field_->text().toStdU16String());
    if (auto refusal = doc::AmountRefusal(amount)) {
        ShowBalloonMsgFor(IDS_ERROR, QString::fromStdU16String(*refusal), field_, BalloonIconError);
        field_->setFocus();
        field_->selectAll();
        // The dialog stays open with the text selected, so the next key replaces it.
        return;
    }
    amount_ = amount;
    print_ = print;
    accept();
}

bool CDepozitDlg::event(QEvent* e) {
    auto* command = plat::commandEvent(e);
    // In the field the command goes to the base class and takes no amount. With any other focus it
    // does, and only the print button asks for the slip.
    if (command && command->id() == plat::accel::kOk && focusWidget() != field_) {
        Take(focusWidget() == printButton_);
        e->accept();
        return true;
    }
    return QDialog::event(e);
}
