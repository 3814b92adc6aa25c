#pragma once
// The About page (dialog 195, tab "O programu"): the product and version
// lines, the maker's lines and a link to the maker's web address.
#include <QString>

#include "register_app/dialogs/settings/SettingsPage.h"

struct SettingsChoosers;

// "IB: <id> • Verzija: <file version> • Build: 036".
QString AboutVersionLine(int softwareId);

class AboutDlg : public SettingsPage {
    Q_OBJECT
public:
    AboutDlg(const SettingsChoosers& choosers, QWidget* parent);
};
