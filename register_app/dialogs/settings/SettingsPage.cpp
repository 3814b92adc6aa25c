/*
 * Gives the settings pages their common behaviour: answering the tab control's messages, handling
 * keys, making controls with ids and exchanging data. The apply and shown messages end up in the
 * virtual OnApply and OnShown. DoDataExchange wraps the page's own Exchange, so that a refusal
 * stored by Refuse takes the same path as a failed field check.
 */
#include "register_app/dialogs/settings/SettingsPage.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"

SettingsPage::SettingsPage(int templateId, QWidget* parent) : CMyDialogEx(templateId, parent) {
    // A page lives inside the tab control, not in a window of its own.
    setWindowFlags(Qt::Widget);
}

void SettingsPage::ShowNotice(const settings::PageNotice& n) {
    ShowBalloonMsgFor(n.title, QString::fromStdU16String(n.text), plat::findControl(this, n.control), n.icon);
}

void SettingsPage::Refuse(const settings::PageNotice& refusal) {
    // The refusal has to be set before the checked exchange, which picks it up in DoDataExchange,
    // and cleared afterwards, or each later save would fail again.
    refusal_ = refusal;
    UpdateDataChecked(true, true);
    refusal_.reset();
}

void SettingsPage::DoDataExchange(DataExchange& dx) {
    Exchange(dx);
    // Only a save can be refused; filling the controls ignores the refusal. PrepareCtrl comes
    // before Fail so that the failure belongs to the refused control.
    if (refusal_ && dx.save()) {
        dx.PrepareCtrl(refusal_->control);
        CheckText(dx, QString(), -1, false);
        Fail(QString::fromStdU16String(refusal_->text));
    }
}

bool SettingsPage::event(QEvent* event) {
    if (auto* m = plat::windowMessage(event)) {
        if (m->message() == plat::msg::kApplyPage) {
            // The message's wParam carries the validate flag, and OnApply's answer travels back as
            // the message result.
            m->setResult(OnApply(m->wParam() != 0));
            return true;
        }
        if (m->message() == plat::msg::kPageShown) {
            OnShown();
            return true;
        }
    }
    return CMyDialogEx::event(event);
}

// A page is a dialog of its own: Esc must not close the page itself, but
// goes on to the settings dialog, whose Cancel it is.
void SettingsPage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Accepted and dropped, so that Enter in a field does not travel on to the dialog and
        // press OK.
        event->accept();
        return;
    case Qt::Key_Escape:
        event->ignore();
        return;
    default:
        CMyDialogEx::keyPressEvent(event);
    }
}

QLineEdit* SettingsPage::AddEdit(int id, int maxLength, bool password) {
    auto* e = new QLineEdit(this);
    plat::setControlId(e, id);
    // A negative length keeps QLineEdit's own limit; 0 would be a real limit that admits no text.
    if (maxLength >= 0)
        e->setMaxLength(maxLength);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

QCheckBox* SettingsPage::AddCheck(int id, const QString& text) {
    auto* c = new QCheckBox(text, this);
    plat::setControlId(c, id);
    return c;
}

QRadioButton* SettingsPage::AddRadio(int id, const QString& text) {
    auto* r = new QRadioButton(text, this);
    plat::setControlId(r, id);
    return r;
}

QPushButton* SettingsPage::AddButton(int id, const QString& text) {
    auto* b = new QPushButton(text, this);
    // Qt makes buttons inside a dialog auto-default, which lets Enter press them; page buttons
    // should react only when used directly.
    b->setAutoDefault(false);
    plat::setControlId(b, id);
    return b;
}

QLabel* SettingsPage::AddStatic(int id, const QString& text, bool sunken) {
    auto* l = new QLabel(text, this);
    // An id of 0 marks a label that no code looks up, so none is set.
    if (id)
        plat::setControlId(l, id);
    if (sunken)
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return l;
}
