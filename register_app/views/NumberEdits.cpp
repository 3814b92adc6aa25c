/*
 * Filters keys typed into the code and number fields and converts between their text and callers'
 * values. Both edits ask KeepsKey: a refused key is ignored, an accepted one goes to the base
 * class. Only key presses are filtered, so SetCode and SetValue bypass the check.
 */
#include "register_app/views/NumberEdits.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/NumberText.h"
#include "register_app/document/FormRules.h"

namespace {

// Keys with no character (moves, Backspace, Delete, function keys) go to
// the edit; a character goes there only when the edit keeps it.
template <class Keeps>
bool KeepsKey(const QKeyEvent& event, Keeps keeps) {
    const QString text = event.text();
    // Backspace carries the text U+0008, so an empty-text test alone would refuse it.
    if (text.isEmpty() || !text.at(0).isPrint())
        return true;
    // Text of several characters is accepted whole or not at all.
    for (QChar c : text)
        if (!keeps(c))
            return false;
    return true;
}

}  // namespace

void EntryEdit::focusOutEvent(QFocusEvent* event) {
    plat::FieldEdit::focusOutEvent(event);
    emit focusLost(event->reason());
}

CEanEdit::CEanEdit(QWidget* parent) : EntryEdit(parent, true) { setMaxLength(kMaxCode); }

std::string CEanEdit::Code() const {
    return MLib::Utf16ToCp1250(text().left(kMaxCode).toStdU16String());
}

void CEanEdit::SetCode(const std::string& code) {
    setText(QString::fromStdU16String(MLib::Cp1250ToUtf16(code)));
}

void CEanEdit::keyPressEvent(QKeyEvent* event) {
    if (!KeepsKey(*event, [](QChar c) { return c.isDigit(); })) {
        event->ignore();
        return;
    }
    EntryEdit::keyPressEvent(event);
}

CDblEdit::CDblEdit(QWidget* parent) : EntryEdit(parent, true) {}

double CDblEdit::Value() const { return MLib::ParseDecimal(text().toStdU16String()); }

void CDblEdit::SetValue(double value) { setText(QString::fromStdU16String(form::FieldNumber(value))); }

void CDblEdit::keyPressEvent(QKeyEvent* event) {
    // Must precede the filter, which would refuse the keypad's ".". The comma is inserted
    // directly, without the base key handler.
    if ((event->modifiers() & Qt::KeypadModifier) && (event->text() == "." || event->text() == ",")) {
        insert(QStringLiteral(","));
        return;
    }
    if (!KeepsKey(*event, [](QChar c) { return c.isDigit() || c == ',' || c == '-'; })) {
        event->ignore();
        return;
    }
    EntryEdit::keyPressEvent(event);
}
