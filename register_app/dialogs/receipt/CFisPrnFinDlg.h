#pragma once
// "Finansijski status": the turnover since the last reset and the float,
// with the deposit entry, the X and Z reports and the reset without paper.
#include <QDialog>

class QPushButton;
class QTableView;
class RowsModel;
namespace doc {
class FinancialStatus;
}

class CFisPrnFinDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 169;
    static constexpr int kListId = 1116;
    static constexpr int kDepositId = 1559, kXId = 1560, kZId = 1561, kResetId = 1562;

    explicit CFisPrnFinDlg(doc::FinancialStatus& status, QWidget* parent = nullptr);

private:
    // Runs one button's action; the layers below have reported a file error.
    template <class Action>
    void Run(Action action);
    void Refresh();
    void EnterDeposit();

    doc::FinancialStatus& status_;
    RowsModel* model_;
    QTableView* list_;
    QPushButton *x_, *z_, *reset_;
};
