/*
 * Moves the focus between a dialog's fields along Qt's focus chain, on a key command or a queued
 * step. Both end in moveField(), which does the search. attachKeyboardDialog() offers a command to
 * the dialog first and falls back on that search or on the confirming button. FieldEdit looks
 * after its own text selection and zero.
 */
#include "platform/qt/KeyboardDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>

#include "platform/qt/Accelerators.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"

namespace plat {

FieldEdit::FieldEdit(QWidget* parent, bool numeric) : QLineEdit(parent), numeric_(numeric) {
    connect(this, &QLineEdit::textChanged, this, &FieldEdit::onTextChanged);
}

void FieldEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    selectAll();
}

void FieldEdit::onTextChanged(const QString& text) {
    if (numeric_ && text.isEmpty()) {
        // setText() comes back here through textChanged, but "0" is not empty, so it stops there.
        // Selecting the zero lets the next typed digit replace it.
        setText(QStringLiteral("0"));
        selectAll();
    }
}

namespace {

// Visibility is judged relative to the window, so it holds before the dialog itself is shown. A
// widget with a focus proxy is skipped because setFocus() would land on the proxy.
bool isFieldStop(QWidget* w, QWidget* scope) {
    return w != scope && scope->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() &&
           w->isVisibleTo(scope->window()) && !w->focusProxy();
}

QWidget* moveField(QWidget* scope, bool forward) {
    if (!scope) return nullptr;
    QWidget* start = scope->window()->focusWidget();
    if (!start || !scope->isAncestorOf(start)) start = scope;
    QWidget* w = start;
    int guard = 100000;
    // The chain is a ring through the whole window, so a step on from the last field comes round
    // to the first. The start is tested last: a lone field gets the focus again.
    do {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (isFieldStop(w, scope)) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return w;
        }
    } while (w && w != start && --guard > 0);
    return nullptr;
}

// Receives the queued next-field steps of one dialog.
class NextFieldStepper : public QObject {
public:
    static QEvent::Type eventType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    // A child of scope, so it is deleted with it, and Qt then drops the steps still queued.
    explicit NextFieldStepper(QWidget* scope) : QObject(scope), scope_(scope) {
        setObjectName(QStringLiteral("nextFieldStepper"));
    }
    bool event(QEvent* e) override {
        if (e->type() != eventType()) return QObject::event(e);
        moveField(scope_, !static_cast<Step*>(e)->previous);
        return true;
    }
    struct Step : QEvent {
        explicit Step(bool p) : QEvent(eventType()), previous(p) {}
        bool previous;
    };

private:
    QWidget* scope_;
};

}  // namespace

QWidget* nextField(QWidget* scope) { return moveField(scope, true); }
QWidget* prevField(QWidget* scope) { return moveField(scope, false); }

void postNextField(QWidget* scope, bool previous) {
    auto* stepper = scope->findChild<NextFieldStepper*>(QStringLiteral("nextFieldStepper"),
                                                         Qt::FindDirectChildrenOnly);
    if (!stepper) stepper = new NextFieldStepper(scope);
    QCoreApplication::postEvent(stepper, new NextFieldStepper::Step(previous));
}

void attachKeyboardDialog(QWidget* dialog, int confirmingId) {
    AcceleratorScope scope;
    scope.tables = {acceleratorTable(accel::kOkTable), acceleratorTable(accel::kFieldsTable)};
    scope.target = dialog;
    QPointer<QWidget> d(dialog);
    scope.onCommand = [d, confirmingId](int command) {
        // d turns null when the dialog is deleted; a late command then counts as handled.
        if (!d || sendCommand(d, command)) return true;
        switch (command) {
        case accel::kOk: {
            QWidget* focus = d->window()->focusWidget();
            // With the focus on another control, or nowhere, Enter only moves on.
            if (focus && controlId(focus) == confirmingId) {
                if (auto* button = qobject_cast<QAbstractButton*>(focus))
                    button->click();
                else if (auto* dialog = qobject_cast<QDialog*>(d.data()))
                    dialog->accept();
            } else {
                nextField(d);
            }
            return true;
        }
        case accel::kNextField: nextField(d); return true;
        case accel::kPrevField: prevField(d); return true;
        default: return false;
        }
    };
    attachAccelerators(dialog, std::move(scope));
}

}  // namespace plat
