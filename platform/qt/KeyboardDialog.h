#pragma once
// Keyboard-only dialogs: Enter moves to the next field and acts only on the
// confirming button, Down and Up move between fields, a field that gains the
// focus has its text selected, and an emptied numeric field shows "0".
#include <QLineEdit>

class QWidget;

namespace plat {

class FieldEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit FieldEdit(QWidget* parent = nullptr, bool numeric = false);
    void setNumeric(bool numeric) { numeric_ = numeric; }
    bool isNumeric() const { return numeric_; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void onTextChanged(const QString& text);
    bool numeric_;
};

// Moves the focus to the next (previous) enabled, visible tab stop inside
// scope, wrapping around; returns the widget that got it, or null.
QWidget* nextField(QWidget* scope);
QWidget* prevField(QWidget* scope);
// Queues a next-field step for the dialog's event loop.
void postNextField(QWidget* scope, bool previous = false);

// Attaches tables 136 and 163 to the dialog. The dialog may handle the
// commands itself (accept the CommandEvent); otherwise command 1 presses the
// confirming button when it has the focus and else moves to the next field,
// and 32794/32793 move to the next/previous field.
void attachKeyboardDialog(QWidget* dialog, int confirmingId);

}  // namespace plat
