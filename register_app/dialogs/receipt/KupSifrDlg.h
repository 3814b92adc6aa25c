#pragma once
// The list of buyer-code kinds the payment dialog offers: code and
// description of each kind of buyer identification, or of optional buyer
// data. Enter takes the marked kind's code, Escape takes none.
#include <QDialog>
#include <string>
#include <vector>

#include "register_app/files/CKupSifr.h"

class QTableView;

class KupSifrDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 193;
    static constexpr int kListId = 1546;

    // idKinds: the identification kinds, else the optional-data kinds.
    KupSifrDlg(const CKupSifr& kinds, bool idKinds, QWidget* parent = nullptr);
    ~KupSifrDlg() override;

    // The code taken by OK; empty until then, and after Cancel.
    const std::u16string& GetCode() const { return code_; }
    QTableView* List() const { return list_; }

public slots:
    void accept() override;

private:
    class Model;

    std::vector<CKupSifr::Entry> entries_;
    Model* model_;
    QTableView* list_;
    std::u16string code_;
};
