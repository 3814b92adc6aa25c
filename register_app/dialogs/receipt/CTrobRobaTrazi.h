#pragma once
// Goods search by a part of the name: Enter in the text lists the matches,
// Enter in the list hands the marked goods' code to the caller.
#include <QDialog>
#include <memory>
#include <string>

#include "foundation/mlib/MString.h"

class CTrobRb;
class QTableView;
class RowsModel;
namespace plat {
class FieldEdit;
}

class CTrobRobaTrazi : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 176;
    static constexpr int kTextId = 1008, kListId = 1011;

    // Opens its own goods file in the data folder; code receives the chosen
    // code on OK and stays as it was without a chosen row.
    CTrobRobaTrazi(const std::u16string& folder, MLib::MString<15>& code, QWidget* parent = nullptr);
    ~CTrobRobaTrazi() override;

protected:
    bool event(QEvent* event) override;

private:
    void Search();
    void Choose();

    std::unique_ptr<CTrobRb> goods_;
    MLib::MString<15>& code_;
    plat::FieldEdit* text_;
    RowsModel* model_;
    QTableView* list_;
};
