#pragma once
// The processor page (dialog 191, tab "PFR"): the processors used, their
// addresses, the access code, the client certificate and the PIN. A
// validated apply re-initialises the processor client.
#include "register_app/dialogs/settings/SettingsPage.h"
#include "register_app/settings/ProcessorPage.h"

struct SettingsContext;

class PfrConfDlg : public SettingsPage {
    Q_OBJECT
public:
    PfrConfDlg(SettingsContext& context, QWidget* parent);

    void UpdateStates();
    const settings::ProcessorPageValues& Values() const { return values_; }

protected:
    int OnApply(bool validate) override;
    void Exchange(DataExchange& dx) override;

private:
    void OnCertificateFile();
    void Secret(DataExchange& dx, int id, SecretText& value, bool required);

    SettingsContext& context_;
    settings::ProcessorPageValues values_;
};
