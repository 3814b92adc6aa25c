/*
 * Pairs a table model with the page that shows it. The model keeps only a reference to the rates,
 * so the table must outlive the page.
 */
#pragma once
// The tax-rate page (dialog 194, tab "Poreske stope"): the processor's rates
// of the last load, read-only.
#include <QAbstractTableModel>

#include "register_app/dialogs/settings/SettingsPage.h"

class CTaxRateTable;
class QTableView;

class TaxRateModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TaxRateModel(const CTaxRateTable& table, QObject* parent = nullptr)
        : QAbstractTableModel(parent), table_(table) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    const CTaxRateTable& table_;
};

class TaxesDlg : public SettingsPage {
    Q_OBJECT
public:
    TaxesDlg(const CTaxRateTable& table, QWidget* parent);
    QTableView* View() const { return view_; }

private:
    // A child of the page, deleted by Qt along with it; the model is in turn a child of this view.
    QTableView* view_;
};
