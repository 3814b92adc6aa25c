#pragma once
// The entry form's two edit kinds. Characters an edit does not keep are
// ignored, so Qt passes them on to the form (the scanner prefix, "t"). An
// emptied edit shows "0" selected (FieldEdit's numeric mode).
#include <QString>
#include <string>

#include "platform/qt/KeyboardDialog.h"

// Tells of a lost focus once the edit has handled it itself, so a handler
// that puts the focus back keeps its selection.
class EntryEdit : public plat::FieldEdit {
    Q_OBJECT
public:
    using plat::FieldEdit::FieldEdit;

signals:
    void focusLost(Qt::FocusReason reason);

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// A goods code: digits only, read as at most 14 code page 1250 bytes.
class CEanEdit : public EntryEdit {
    Q_OBJECT
public:
    static constexpr int kMaxCode = 14;
    explicit CEanEdit(QWidget* parent = nullptr);
    std::string Code() const;
    void SetCode(const std::string& code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// A number: digits, "," and "-"; the keypad's decimal key gives ",".
class CDblEdit : public EntryEdit {
    Q_OBJECT
public:
    explicit CDblEdit(QWidget* parent = nullptr);
    double Value() const;
    // Shown trimmed: 1 as "1", 2.5 as "2,5".
    void SetValue(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
