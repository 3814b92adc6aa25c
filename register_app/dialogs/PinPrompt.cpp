/*
 * Runs a modal PIN prompt whose text can be read only once. AskPinByDialog keeps the dialog on its
 * own stack, and after an accept takes the text through TakePin, so both the reading and the
 * destructor leave the field empty.
 */
#include "register_app/dialogs/PinPrompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/ui/UserDialogsCommon.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"

CPinPrompt::CPinPrompt(std::u16string_view reason, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("PIN"));
    reason_ = new QLabel(QString::fromStdU16String(std::u16string(reason)), this);
    reason_->setWordWrap(true);
    plat::setControlId(reason_, kReasonId);
    pin_ = user_dialogs::PasswordEdit(this, kPinId);
    pin_->setMaxLength(kMaxPin);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(reason_);
    layout->addWidget(pin_);
    layout->addLayout(user_dialogs::OkCancelRow(this));
    // The row creates the button, so it can be looked up only after that call.
    ok_ = plat::findControlAs<QPushButton>(this, IDOK);
    ok_->setEnabled(false);
    connect(pin_, &QLineEdit::textChanged, this, [this](const QString& text) { ok_->setEnabled(!text.isEmpty()); });
    pin_->setFocus();
}

CPinPrompt::~CPinPrompt() { pin_->clear(); }

// Repeats the button's rule, since the slot can be called without the button.
void CPinPrompt::accept() {
    if (pin_->text().isEmpty())
        return;
    QDialog::accept();
}

std::u16string CPinPrompt::TakePin() {
    std::u16string pin = pin_->text().toStdU16String();
    // Cleared after the copy; a second call returns an empty string.
    pin_->clear();
    return pin;
}

std::optional<std::u16string> AskPinByDialog(std::u16string_view reason, QWidget* parent) {
    CPinPrompt prompt(reason, parent);
    if (prompt.exec() != QDialog::Accepted)
        return std::nullopt;
    return prompt.TakePin();
}
