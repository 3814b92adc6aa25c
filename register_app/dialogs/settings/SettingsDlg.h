#pragma once
// The settings dialog (190, "Podešavanja"): five pages in a tab control,
// "U redu" and "Otkaži". A snapshot of the record is taken when it opens;
// OK keeps the pages' values when every page accepts them, Cancel takes
// them without checks and asks whether to keep what changed.
#include <QDialog>

#include "register_app/dialogs/settings/SettingsContext.h"

class CTabedWndCtrl;

class SettingsDlg : public QDialog {
    Q_OBJECT
public:
    enum PageIndex { kRegisterPage, kProcessorPage, kPrinterPage, kTaxPage, kAboutPage };

    explicit SettingsDlg(SettingsContext& context);
    ~SettingsDlg() override;

    QWidget* CreatePage(int index, QWidget* parent);
    CTabedWndCtrl& Tabs() const { return *tabs_; }

public slots:
    void accept() override;
    void reject() override;

private:
    SettingsContext& context_;
    CTabedWndCtrl* tabs_;
};

// The dialog, modal and parentless; true when it ended with OK.
bool RunSettingsDialog(SettingsContext& context);
