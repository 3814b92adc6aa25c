#pragma once
// The cash float: one amount; "Štampaj" (enabled above 0) also asks for the
// slip. Enter in the amount moves on; Enter on a button takes the amount.
#include <QDialog>

class QPushButton;
namespace plat {
class FieldEdit;
}

class CDepozitDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 144;
    static constexpr int kAmountId = 1006, kPrintId = 1560;

    explicit CDepozitDlg(double amount, QWidget* parent = nullptr);

    double Amount() const { return amount_; }
    bool Print() const { return print_; }

protected:
    bool event(QEvent* event) override;

private:
    void Take(bool print);
    void EnablePrint();

    double amount_;
    bool print_ = false;
    plat::FieldEdit* field_;
    QPushButton* printButton_;
};
