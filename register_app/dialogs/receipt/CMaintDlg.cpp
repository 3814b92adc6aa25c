/*
 * Offers three maintenance commands as buttons over callbacks given by the caller. The two copies
 * go through Ask, which runs its command only after a Yes; the new year is called directly, with
 * no question asked here.
 */
#include "register_app/dialogs/receipt/CMaintDlg.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"

namespace {

// The dialog is the button's parent and deletes it; the returned pointer serves only to connect
// the click.
QPushButton* Button(QDialog* dialog, QVBoxLayout* layout, const char* caption, int id) {
    auto* button = new QPushButton(QString::fromUtf8(caption), dialog);
    // Enter must not press a button the cashier did not choose.
    button->setAutoDefault(false);
    button->setDefault(false);
    plat::setControlId(button, id);
    layout->addWidget(button);
    return button;
}

}  // namespace

// The parameter is moved from here, so the handlers must use commands_, which lives as long as the
// dialog.
CMaintDlg::CMaintDlg(Commands commands, QWidget* parent) : QDialog(parent), commands_(std::move(commands)) {
    setWindowTitle(QString::fromUtf8("Održavanje"));
    plat::setControlId(this, kTemplateId);
    auto* layout = new QVBoxLayout(this);
    connect(Button(this, layout, "Kopiranje robe", kCopyGoodsId), &QPushButton::clicked, this, [this] {
        Ask(u"Ovim će biti kompletno obnovljena baza artikala na kasi kopiranjem iz baze Vesboa.\n\nKopirati robu?",
            commands_.copyGoods);
    });
    connect(Button(this, layout, "Kopiranje kupaca", kCopyCustomersId), &QPushButton::clicked, this, [this] {
        Ask(u"Ovim će biti kompletno obnovljena baza kupaca na kasi kopiranjem iz baze Vesboa.\n\nKopirati kupce?",
            commands_.copyCustomers);
    });
    connect(Button(this, layout, "Prenos u novu godinu", kNewYearId), &QPushButton::clicked, this, [this] {
        if (commands_.newYear)
            commands_.newYear();
    });
}

void CMaintDlg::Ask(const char16_t* question, const std::function<void()>& command) {
    // The last test keeps an empty std::function from being called, which would throw
    // std::bad_function_call.
    if (MsgBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES && command)
        command();
}
