/*
 * Shows a list of choices and hands back the number of the row accepted with OK. The derived
 * dialogs supply a title, control ids and rows; the shared base builds the widgets and handles OK.
 * InstallChoiceDialogs registers callbacks with CAcctDbContext that run a dialog modally over the
 * active window. A cancel comes back as 0 for a company and as an empty optional for premises.
 */
#include "accounting_db/ui/ChoiceDialogs.h"

#include <QApplication>
#include <QListWidget>
#include <QVBoxLayout>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/ui/UserDialogsCommon.h"
#include "platform/qt/ControlId.h"

ChoiceDialog::ChoiceDialog(const QString& title, int templateId, int listId, ChoiceList choices,
                           QWidget* parent)
    : QDialog(parent), choices_(std::move(choices)) {
    setWindowTitle(title);
    plat::setControlId(this, templateId);

    list_ = new QListWidget(this);
    plat::setControlId(list_, listId);
    list_->setViewMode(QListView::ListMode);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The selection stays as visible when the list loses the focus.
    QPalette palette = list_->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    list_->setPalette(palette);
    // Rows are added in the order of choices_.rows, and accept() hands the list's row index to
    // ChoiceOnOk, so sorting or filtering the widget would break the match.
    for (const ChoiceRow& row : choices_.rows) {
        auto* item = new QListWidgetItem(QString::fromStdU16String(row.text), list_);
        item->setData(Qt::UserRole, row.number);
    }
    if (list_->count() > 0)
        list_->setCurrentRow(choices_.selected);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(user_dialogs::OkCancelRow(this));
    resize(300, 360);
    list_->setFocus();
}

void ChoiceDialog::accept() {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    const int row = selected.isEmpty() ? -1 : list_->row(selected.front());
    const std::optional<int> number = ChoiceOnOk(choices_, row);
    if (!number)
        return;
    // Set before the base accept(), which emits accepted(), so a slot on that signal already reads
    // the new number.
    chosen_ = *number;
    QDialog::accept();
}

CPreduzeceDlg::CPreduzeceDlg(const CPreduzeceList& companies, QWidget* parent)
    : ChoiceDialog(QStringLiteral("Preduzeća"), kTemplateId, kListId, CompanyChoices(companies), parent) {}

ObjekatDlg::ObjekatDlg(const CObjekatList& premises, int preselected, int flags, QWidget* parent)
    : ChoiceDialog(QStringLiteral("Poslovni objekti"), kTemplateId, kListId,
                   PremisesChoices(premises, preselected, flags), parent) {
    // Here chosen() gives the preselected number until OK, not 0, so only the result of exec()
    // tells a cancel from a choice.
    chosen_ = preselected;
}

void InstallChoiceDialogs() {
    CAcctDbContext::SetCompanyChooser([](const CAcctDbContext& context) {
        CPreduzeceDlg dialog(context.GetCompanies(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted ? dialog.chosen() : 0;
    });
    CAcctDbContext::SetPremisesChooser(
        [](const CAcctDbContext& context, int preselected, int flags) -> std::optional<int> {
            ObjekatDlg dialog(context.GetPremisesList(), preselected, flags, QApplication::activeWindow());
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.chosen();
        });
}
