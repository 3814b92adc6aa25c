#pragma once
// A deposit onto a consumer card: the card's identifier, a cheque and a
// cash amount, and the card's state in a seven-row list. OK ("Plati") hands
// back both amounts and the accounting number of the customer shown.
#include <QDialog>
#include <array>
#include <string>

#include "register_app/document/DocumentHost.h"

class CTrobKup;
class QTableView;
class RowsModel;
namespace plat {
class FieldEdit;
}

class CTrobKupUpl : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 179;
    static constexpr int kIdField = 1010, kChequeId = 1019, kCashId = 1020, kListId = 1021;

    CTrobKupUpl(CTrobKup& customers, int32_t accountingNo, QWidget* parent = nullptr);
    // The dialog as the receipt document's card-deposit runner.
    static doc::CardDepositRunner Runner(QWidget* parent = nullptr);

    double Cheque() const { return cheque_; }
    double Cash() const { return cash_; }
    // The customer shown, 0 when none.
    int32_t AccountingNo() const { return found_; }
    const std::array<std::u16string, 7>& Rows() const { return rows_; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LookUp();
    void ShowCard(bool idTyped);

    CTrobKup& customers_;
    int32_t found_ = 0;
    double cheque_ = 0, cash_ = 0;
    std::array<std::u16string, 7> rows_;
    plat::FieldEdit *id_, *chequeField_, *cashField_;
    RowsModel* model_;
    QTableView* list_;
};
