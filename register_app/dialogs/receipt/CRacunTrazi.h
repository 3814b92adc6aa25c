#pragma once
// Picks a stored receipt of the premises: a part of the invoice number and a
// start date, Enter lists the receipts newest first, Enter in the list loads
// the marked one. Closing without a row still answers OK, with no receipt.
#include <QDialog>
#include <cstdint>
#include <memory>

#include "register_app/document/DocumentHost.h"
#include "register_app/document/ReceiptSearch.h"

class CTrobHdrSet;
class QDateTimeEdit;
class QTableView;
class RowsModel;
namespace plat {
class FieldEdit;
}

class CRacunTrazi : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 185;
    static constexpr int kTextId = 1522, kListId = 1524, kDateId = 1525;

    // The search's sets are opened by the caller, which reports their errors.
    explicit CRacunTrazi(std::unique_ptr<doc::ReceiptSearch> search, QWidget* parent = nullptr);
    ~CRacunTrazi() override;

    // The set holding the chosen receipt as its current one; null when none
    // was chosen.
    CTrobHdrSet* Chosen() const { return chosen_; }
    // The chosen receipt's record number in the year before's set; 0 for one
    // of this year (or none).
    int32_t PreviousYearRecord() const { return previousRecord_; }
    int64_t DefaultDate() const { return defaultDate_; }
    doc::ReceiptSearch& Search() { return *search_; }

    // The runner the receipt document calls: the accounting location of the
    // premises and the business year come from where() at each call. A file
    // error while the sets open is reported and nothing is chosen.
    struct Where {
        DataLocation location;
        int businessYear = 0;
    };
    static doc::PostedReceiptRunner Runner(std::function<Where()> where, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void Find();
    void Choose();

    std::unique_ptr<doc::ReceiptSearch> search_;
    int64_t defaultDate_;
    CTrobHdrSet* chosen_ = nullptr;
    int32_t previousRecord_ = 0;
    plat::FieldEdit* text_;
    QDateTimeEdit* date_;
    RowsModel* model_;
    QTableView* list_;
};
