#pragma once
// The register page (dialog 148, tab "Trob"): the accounting database,
// company and premises, the register number, the automatic quantity and the
// log and print switches. Its decisions are settings::RegisterPage's.
#include <memory>

#include "register_app/dialogs/settings/SettingsPage.h"
#include "register_app/settings/RegisterPage.h"

struct SettingsContext;

class CTrobConfDlg : public SettingsPage {
    Q_OBJECT
public:
    CTrobConfDlg(SettingsContext& context, QWidget* parent);
    ~CTrobConfDlg() override;

    settings::RegisterPage& Model() { return *model_; }

protected:
    int OnApply(bool validate) override;
    void Exchange(DataExchange& dx) override;

private:
    void Fill();
    // Takes the controls, runs the page's step, fills the controls.
    void Act(void (settings::RegisterPage::*step)());

    std::unique_ptr<settings::RegisterPage> model_;
};
