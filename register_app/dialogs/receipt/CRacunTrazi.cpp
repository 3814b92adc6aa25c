/*
 * Runs a modal search over a doc::ReceiptSearch that the dialog owns and turns the marked row into
 * a doc::PickedReceipt. Enter reaches event(), which hands it to Find or Choose; Find refills the
 * search's rows, and the list model reads those rows on demand instead of keeping copies. Choose
 * loads the row and leaves its result in chosen_ and previousRecord_. Runner wraps the whole
 * exchange: it opens the search first, runs the dialog, then copies the result out before the
 * dialog and its search are destroyed.
 */
#include "register_app/dialogs/receipt/CRacunTrazi.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "accounting_db/CTrobHdrSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/KeyboardDialog.h"
#include "platform/sys/clock.h"
#include "register_app/dialogs/receipt/DialogLists.h"

CRacunTrazi::CRacunTrazi(std::unique_ptr<doc::ReceiptSearch> search, QWidget* parent)
    : QDialog(parent), search_(std::move(search)), defaultDate_(sys::nowSeconds() - doc::kSearchDays) {
    plat::setControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Proknjiženi računi"));
    text_ = new plat::FieldEdit(this);
    plat::setControlId(text_, kTextId);
    date_ = new QDateTimeEdit(this);
    plat::setControlId(date_, kDateId);
    // Only the date shows; the time of day stays what the default gave.
    date_->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    date_->setDateTime(QDateTime::fromSecsSinceEpoch(defaultDate_));
    model_ = new RowsModel({{QStringLiteral("Vreme"), 18, Qt::AlignRight},
                            {QStringLiteral("Tip"), 10, Qt::AlignLeft},
                            {QStringLiteral("PFR broj"), 25, Qt::AlignLeft},
                            {QStringLiteral("Br. redova"), 9, Qt::AlignRight},
                            {QStringLiteral("Iznos"), 13, Qt::AlignRight}},
                           [this](int row, int column) {
                               // Each cell asks the search again, so the row count given to the
                               // model must match the search's current rows. The column number
                               // indexes the texts directly: column 4, "Iznos", shows texts[4].
                               const auto texts = doc::ReceiptRowTexts(search_->Row(row).header);
                               return QString::fromStdU16String(texts[static_cast<size_t>(column)]);
                           },
                           this);
    list_ = MakeDialogList(this, kListId, model_);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Deo PFR broja:"), this), 0, 0);
    grid->addWidget(text_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("počev od datuma:"), this), 0, 2);
    grid->addWidget(date_, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(list_);
    AttachEnterCommand(this);
    text_->setFocus();
}

CRacunTrazi::~CRacunTrazi() = default;

bool CRacunTrazi::event(QEvent* e) {
    // Only when HandleSearchEnter returns false does the event go on to QDialog.
    return HandleSearchEnter(e, this, list_, [this] { Find(); }, [this] { Choose(); }) || QDialog::event(e);
}

void CRacunTrazi::Find() {
    try {
        search_->Search(sys::nowSeconds(), date_->dateTime().toSecsSinceEpoch(), defaultDate_,
                        text_->text().toStdU16String());
    } catch (const MLib::MFileException& e) {
        e.ReportError();
    }
    // Runs after a reported error too, so the list follows whatever rows the search holds at that
    // point.
    ShowFoundRows(model_, list_, text_, static_cast<int>(search_->Rows().size()));
}

void CRacunTrazi::Choose() {
    const int row = SelectedRow(list_);
    if (row >= 0) {
        try {
            const doc::FoundReceipt& f = search_->Row(row);
            chosen_ = &search_->Load(row);
            // Set 1 is the year before's. Record 42 found there gives 42, while record 42 of
            // another set gives 0, which PreviousYearRecord() reports as this year's.
            previousRecord_ = f.set == 1 ? f.record : 0;
        } catch (const MLib::MFileException& e) {
            e.ReportError();
            // A failed load keeps the dialog open, so another row can be tried.
            return;
        }
    }
    // Reached with no row marked as well; chosen_ is then still null, and Runner checks for that
    // besides the dialog's result.
    accept();
}

doc::PostedReceiptRunner CRacunTrazi::Runner(std::function<Where()> where, QWidget* parent) {
    return [where = std::move(where), parent](const CRacFilter& filter) -> std::optional<doc::PickedReceipt> {
        std::unique_ptr<doc::ReceiptSearch> search;
        try {
            // Inside the try, so a file error from where() is reported in the same way as one from
            // opening the sets.
            const Where w = where();
            search = std::make_unique<doc::ReceiptSearch>(w.location, w.businessYear, filter);
        } catch (const MLib::MFileException& e) {
            e.ReportError();
            return std::nullopt;
        }
        CRacunTrazi dlg(std::move(search), parent);
        if (dlg.exec() != QDialog::Accepted || !dlg.Chosen())
            return std::nullopt;
        doc::PickedReceipt picked;
        picked.header = dlg.Chosen()->Header();
        picked.lines = dlg.Chosen()->Lines().Lines();
        picked.previousYearRecord = dlg.PreviousYearRecord();
        return picked;
    };
}
