/*
 * Builds the password field and button row for user dialogs and wraps the standard box and text
 * conversion.
 */
#include "foundation/ui/UserDialogsCommon.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/ui/MsgBox.h"
#include "platform/qt/ControlId.h"

namespace user_dialogs {

QLineEdit* PasswordEdit(QWidget* parent, int id) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxPassword);
    plat::setControlId(edit, id);
    return edit;
}

QLayout* OkCancelRow(QDialog* dialog, const QString& okText) {
    auto* ok = new QPushButton(okText, dialog);
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"), dialog);
    plat::setControlId(ok, IDOK);
    plat::setControlId(cancel, IDCANCEL);
    ok->setDefault(true);
    // Keeps Cancel from becoming the default when focused, so Enter still means OK.
    cancel->setAutoDefault(false);
    // accept is virtual, so a dialog that overrides it can check its input before closing.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Returned without a parent; the caller has to put it into the dialog's layout.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void ShowError(const std::u16string& text) { StandardMessageBox(text, MB_OK); }

std::u16string TextOf(const QLineEdit* edit) { return edit->text().toStdU16String(); }

}  // namespace user_dialogs
