/*
 * Builds the settings dialog around its tab control and decides how it closes. The pages come from
 * CreatePage through a callback given to each tab, and they work directly on the shared context.
 * OK and Cancel hand a callback that applies the pages to SettingsOk and SettingsCancel; a file
 * error on either path puts the record back to the snapshot taken at the end of the constructor.
 */
#include "register_app/dialogs/settings/SettingsDlg.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "foundation/mlib/FileError.h"
#include "platform/qt/ControlId.h"
#include "register_app/dialogs/settings/AboutDlg.h"
#include "register_app/dialogs/settings/CTabedWndCtrl.h"
#include "register_app/dialogs/settings/CTrobConfDlg.h"
#include "register_app/dialogs/settings/PfrConfDlg.h"
#include "register_app/dialogs/settings/PrinterConfDlg.h"
#include "register_app/dialogs/settings/TaxesDlg.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/SettingsDialogRules.h"

SettingsDlg::SettingsDlg(SettingsContext& context) : QDialog(nullptr), context_(context) {
    setWindowTitle(QStringLiteral("Podešavanja"));
    setWindowModality(Qt::ApplicationModal);
    tabs_ = new CTabedWndCtrl(this);
    auto* ok = new QPushButton(QStringLiteral("U redu"), this);
    auto* cancel = new QPushButton(QStringLiteral("Otkaži"), this);
    plat::setControlId(ok, 1);
    plat::setControlId(cancel, 2);
    ok->setAutoDefault(true);
    cancel->setAutoDefault(true);
    connect(ok, &QPushButton::clicked, this, &SettingsDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &SettingsDlg::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    layout->addLayout(buttons);

    // The register page's first refresh changes the record (the premises'
    // maximum), before the snapshot.
    const char* captions[] = {"Trob", "PFR", "Štampač", "Poreske stope", "O programu"};
    // The index ties a caption to its page: the order of captions must match PageIndex, or a tab
    // would open the wrong page.
    for (int i = 0; i < 5; ++i)
        tabs_->AddTab(QString::fromUtf8(captions[i]), [this, i](QWidget* parent) { return CreatePage(i, parent); });
    adjustSize();
    // Needs the final size, hence after adjustSize: half of the dialog's rectangle is taken off
    // the centre of the screen area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    context_.conf.TakeSnapshot();
}

SettingsDlg::~SettingsDlg() = default;

QWidget* SettingsDlg::CreatePage(int index, QWidget* parent) {
    switch (index) {
    case kRegisterPage: return new CTrobConfDlg(context_, parent);
    case kProcessorPage: return new PfrConfDlg(context_, parent);
    case kPrinterPage: return new PrinterConfDlg(context_, parent);
    case kTaxPage: return new TaxesDlg(context_.taxRates, parent);
    case kAboutPage: return new AboutDlg(context_.choosers, parent);
    default: return nullptr;
    }
}

// A record that cannot be saved has been reported by the save; the error
// must not leave through the event loop.
void SettingsDlg::accept() {
    try {
        // When SettingsOk returns false the dialog simply stays open for the user to correct the
        // values.
        if (SettingsOk(context_.conf, [this](bool validate) { return tabs_->ApplyAll(validate); }))
            QDialog::accept();
    } catch (const MLib::FileError&) {
        // The snapshot is restored but not dropped, because the dialog remains open and a later OK
        // or Cancel still needs it.
        context_.conf.RestoreSnapshot();
    }
}

void SettingsDlg::reject() {
    try {
        SettingsCancel(context_.conf, [this](bool validate) { return tabs_->ApplyAll(validate); });
    } catch (const MLib::FileError&) {
        context_.conf.RestoreSnapshot();
        // Here the dialog closes in any case, so the snapshot has no further use.
        context_.conf.DropSnapshot();
    }
    QDialog::reject();
}

bool RunSettingsDialog(SettingsContext& context) {
    // The dialog and its pages hold references into the context, which must therefore outlive this
    // call.
    SettingsDlg dialog(context);
    return dialog.exec() == QDialog::Accepted;
}
