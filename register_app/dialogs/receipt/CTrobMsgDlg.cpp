/*
 * Shows one text in a modal frameless dialog whose key handler lets nothing but Esc through to
 * closing; Show builds it on the stack and returns once it is closed.
 */
#include "register_app/dialogs/receipt/CTrobMsgDlg.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/qt/ControlId.h"

CTrobMsgDlg::CTrobMsgDlg(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    plat::setControlId(this, kTemplateId);
    auto* label = new QLabel(text, this);
    plat::setControlId(label, kTextId);
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(label);
    setModal(true);
}

void CTrobMsgDlg::Show(const QString& text, QWidget* parent) {
    CTrobMsgDlg dlg(text, parent);
    dlg.exec();
}

void CTrobMsgDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    // Accepted without calling QDialog::keyPressEvent, whose handling of Enter would otherwise
    // run, and the key does not travel on to the parent.
    event->accept();  // Enter and the rest stay here
}
