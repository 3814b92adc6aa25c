#pragma once
// The printer page (dialog 192, tab "Štampač"): the receipt printer and the
// layout of printouts, with the margin-sum and QR-size checks.
#include <QString>

#include "register_app/dialogs/settings/SettingsPage.h"

struct SettingsContext;
struct SettingsChoosers;
class QComboBox;

// The QR code's side in millimetres for this layout on the application's
// printer (Part of the receipt: a 40-character line of the 16-point font,
// double height, forced margins, centred); 0 without a usable printer.
double QrSideMillimetres(const SettingsChoosers& choosers, double charsPerInch, double linesPerInch,
                         double leftMarginPct, double rightMarginPct);

class PrinterConfDlg : public SettingsPage {
    Q_OBJECT
public:
    PrinterConfDlg(SettingsContext& context, QWidget* parent);

    void Refresh(bool exchange);

protected:
    int OnApply(bool validate) override;
    void OnShown() override { Refresh(false); }
    void Exchange(DataExchange& dx) override;

private:
    void OnPrintSetup();

    SettingsContext& context_;
    QComboBox* families_;
    int lpfrPrints_ = 0;
    QString printerName_;
    // The application's printer when the page opened: it is the configured
    // one only once a complete configuration has selected it.
    QString openedPrinter_;
    double charsPerInch_ = 0;
    double linesPerInch_ = 0;
    int alignment_ = 0;
    double leftMargin_ = 0;
    double rightMargin_ = 0;
    int printLatin_ = 0;
};
