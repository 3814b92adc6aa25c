/*
 * Connects the controls of the register page to a settings::RegisterPage, which holds the values
 * and takes the decisions. The constructor lays out the controls, creates the model, initialises
 * it and fills the controls from it. Later each button or quantity check goes through Act, which
 * reads the controls, runs one model step and writes the result back. Applying the page reads the
 * controls once more and leaves the outcome to the model.
 */
#include "register_app/dialogs/settings/CTrobConfDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "register_app/dialogs/settings/SettingsContext.h"

using namespace settings;

CTrobConfDlg::CTrobConfDlg(SettingsContext& context, QWidget* parent) : SettingsPage(148, parent) {
    auto* group = new QGroupBox(QStringLiteral("Povezivanje na Vesbo"), this);
    auto* grid = new QGridLayout(group);
    // Builds one line of caption, read-only text and ">>" button, and returns the button so that
    // the caller can connect its own step.
    auto row = [&](int r, const QString& label, int textId, int buttonId) {
        grid->addWidget(new QLabel(label, group), r, 0);
        auto* text = AddStatic(textId, {}, true);
        text->setMinimumWidth(300);
        grid->addWidget(text, r, 1);
        auto* button = AddButton(buttonId, QStringLiteral(">>"));
        grid->addWidget(button, r, 2);
        return button;
    };
    connect(row(0, QStringLiteral("Putanja do baze Vesboa:"), kPathText, kBrowseButton), &QPushButton::clicked, this,
            [this] { Act(&RegisterPage::Browse); });
    connect(row(1, QStringLiteral("Preduzeće:"), kCompanyText, kCompanyButton), &QPushButton::clicked, this,
            [this] { Act(&RegisterPage::ChooseCompanyAgain); });
    connect(row(2, QStringLiteral("Prodajni objekat:"), kPremisesText, kPremisesButton), &QPushButton::clicked,
            this, [this] { Act(&RegisterPage::ChoosePremisesAgain); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Trob br."), this), 1, 0);
    layout->addWidget(AddEdit(kRegisterNoEdit), 1, 1);
    auto* autoQuantity = AddCheck(kAutoQuantityCheck, QStringLiteral("Automatski unos količine: 1"));
    layout->addWidget(autoQuantity, 2, 0, 1, 3);
    auto* prefixOnly = AddCheck(kPrefixOnlyCheck, QStringLiteral("Samo posle prefiks bajta skenera (dec):"));
    layout->addWidget(prefixOnly, 3, 0, 1, 2);
    layout->addWidget(AddEdit(kPrefixEdit), 3, 2);
    layout->addWidget(new QLabel(QStringLiteral("Log fajl čuvati:"), this), 4, 0);
    auto* days = new QHBoxLayout;
    days->addWidget(AddEdit(kLogDaysEdit));
    days->addWidget(new QLabel(QStringLiteral("dana"), this));
    layout->addLayout(days, 4, 1);
    layout->addWidget(AddCheck(kPrintCashierCheck, QStringLiteral("Štampati identifikaciju kasira na fiskalnom računu")),
                      5, 0, 1, 3);
    layout->addWidget(AddCheck(kPrintGtinCheck, QStringLiteral("Štampati GTIN šifru ispred naziva proizvoda")), 6, 0,
                      1, 3);
    layout->setRowStretch(7, 1);
    // The clicked signal comes from the user and not from setChecked, so the values Fill writes
    // into the checks cannot start Act again.
    for (auto* check : {autoQuantity, prefixOnly})
        connect(check, &QCheckBox::clicked, this, [this] { Act(&RegisterPage::QuantityChecksChanged); });

    // The model comes after the controls because Fill, called below, looks them up by id and needs
    // the model's values. Notices the model raises are shown through this page.
    model_ = std::make_unique<RegisterPage>(context.conf, context.accounting, context.link,
                                            [this](const PageNotice& n) { ShowNotice(n); });
    model_->Init();
    Fill();
}

CTrobConfDlg::~CTrobConfDlg() = default;

void CTrobConfDlg::Exchange(DataExchange& dx) {
    RegisterPageValues& v = model_->values;
    // The path and the two names are display only. They are written to the controls but never read
    // back, so saving the page cannot replace the model's own values with label text.
    if (!dx.save()) {
        DDX_Text(dx, kPathText, v.path);
        DDX_Text(dx, kCompanyText, model_->companyName);
        DDX_Text(dx, kPremisesText, model_->premisesName);
    }
    DDX_Text(dx, kRegisterNoEdit, v.registerNo);
    // Each range check directly follows the exchange of its field and so tests the value just
    // read. The register number may be 1 to 99, so 0 and 100 both fail.
    CheckRangeShort(dx, v.registerNo, 1, 99);
    DDX_Check(dx, kAutoQuantityCheck, v.autoQuantity);
    DDX_Check(dx, kPrefixOnlyCheck, v.prefixOnly);
    DDX_Text(dx, kPrefixEdit, v.scannerPrefix);
    CheckRangeShort(dx, v.scannerPrefix, 1, 255);
    DDX_Text(dx, kLogDaysEdit, v.logDays);
    CheckRangeInt(dx, v.logDays, 1, 9999);
    DDX_Check(dx, kPrintCashierCheck, v.printCashier);
    DDX_Check(dx, kPrintGtinCheck, v.printGtin);
}

void CTrobConfDlg::Fill() {
    UpdateData(false);
    // The enabled states come from the model each time, so they follow whatever the last step
    // changed.
    plat::findControl(this, kCompanyButton)->setEnabled(model_->companyButton);
    plat::findControl(this, kPremisesButton)->setEnabled(model_->premisesButton);
    plat::findControl(this, kPrefixOnlyCheck)->setEnabled(model_->PrefixOnlyEnabled());
    plat::findControl(this, kPrefixEdit)->setEnabled(model_->PrefixEnabled());
}

// Reading first matters: Fill writes all values back at the end, and text typed since the last
// exchange would be lost. For the path button the order is controls to model, Browse, model to
// controls.
void CTrobConfDlg::Act(void (RegisterPage::*step)()) {
    UpdateData(true);
    ((*model_).*step)();
    Fill();
}

int CTrobConfDlg::OnApply(bool validate) {
    // A failed check does not end the method. The model gets the outcome in passed together with
    // the validate flag and decides the result itself.
    const bool passed = UpdateDataChecked(validate, true);
    std::optional<PageNotice> refusal;
    const int result = model_->Apply(validate, passed, &refusal);
    // The model only describes a refusal and the page shows it; the returned result stays the one
    // Apply gave.
    if (refusal)
        Refuse(*refusal);
    return result;
}
