#pragma once
// Pieces the login and change-password dialogs share.
#include <QString>
#include <string>

class QLineEdit;
class QPushButton;
class QDialog;
class QLayout;
class QWidget;

namespace user_dialogs {

constexpr int kMaxPassword = 14;

// A password edit: hidden characters, at most 14 of them.
QLineEdit* PasswordEdit(QWidget* parent, int id);
// "U redu" (default; or the given caption) beside "Otkaži", wired to accept
// and reject.
QLayout* OkCancelRow(QDialog* dialog, const QString& okText = QStringLiteral("U redu"));
// The framework's standard box with OK.
void ShowError(const std::u16string& text);
std::u16string TextOf(const QLineEdit* edit);

}  // namespace user_dialogs
