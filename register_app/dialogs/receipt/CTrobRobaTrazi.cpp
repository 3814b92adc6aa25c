/*
 * Searches goods by name through a CTrobRb that the dialog owns and passes the marked item's code
 * back. Enter arrives in event() and becomes Search or Choose. Search tells the model only how
 * many rows there are; the texts are fetched from goods_ when a cell is drawn. The dialog
 * therefore depends on goods_ keeping its last result until Choose has read the code.
 */
#include "register_app/dialogs/receipt/CTrobRobaTrazi.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include "foundation/mlib/MFileException.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/KeyboardDialog.h"
#include "register_app/dialogs/receipt/DialogLists.h"
#include "register_app/files/CTrobRb.h"

CTrobRobaTrazi::CTrobRobaTrazi(const std::u16string& folder, MLib::MString<15>& code, QWidget* parent)
    : QDialog(parent), goods_(std::make_unique<CTrobRb>(folder)), code_(code) {
    plat::setControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Pretraživanje robe"));
    text_ = new plat::FieldEdit(this);
    plat::setControlId(text_, kTextId);
    text_->setMaxLength(30);
    model_ = new RowsModel({{QStringLiteral("Rbr."), 7, Qt::AlignRight},
                            {QStringLiteral("Šifra"), 15, Qt::AlignRight},
                            {QStringLiteral("Roba"), 31, Qt::AlignLeft},
                            {QStringLiteral("Mera"), 6, Qt::AlignLeft},
                            {QStringLiteral("Cena"), 14, Qt::AlignRight}},
                           [this](int row, int column) {
                               // A record a full copy emptied under the list shows empty.
                               try {
                                   const CTrobRb::FoundRow& r = goods_->GetFoundRow(row);
                                   // The order must match the model's column list, since the
                                   // column number is the index: column 2, "Roba", gives r.name.
                                   const std::u16string* texts[] = {&r.number, &r.code, &r.name, &r.unit, &r.price};
                                   return QString::fromStdU16String(*texts[column]);
                               } catch (const MLib::MFileException&) {
                                   return QString();
                               }
                           },
                           this);
    list_ = MakeDialogList(this, kListId, model_);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Roba:"), this));
    row->addWidget(text_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(list_);
    AttachEnterCommand(this);
    text_->setFocus();
}

CTrobRobaTrazi::~CTrobRobaTrazi() = default;

bool CTrobRobaTrazi::event(QEvent* e) {
    // HandleSearchEnter gets each event first, and QDialog handles those it declines.
    return HandleSearchEnter(e, this, list_, [this] { Search(); }, [this] { Choose(); }) || QDialog::event(e);
}

void CTrobRobaTrazi::Search() {
    // Stays 0 if the search throws, so after the error report the list shows no rows instead of
    // the previous count.
    int rows = 0;
    try {
        rows = goods_->SearchByName(text_->text().toStdU16String());
    } catch (const MLib::MFileException& e) {
        e.ReportError();
    }
    ShowFoundRows(model_, list_, text_, rows);
}

void CTrobRobaTrazi::Choose() {
    const int row = SelectedRow(list_);
    // With no row marked code_ is left as it was, yet the dialog still accepts, so an accepted
    // result alone does not mean that a code was picked.
    if (row >= 0)
        goods_->GetFoundCode(row, code_);
    accept();
}
