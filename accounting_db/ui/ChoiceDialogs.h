#pragma once
// The company and premises choices: a list of names and "U redu" / "Otkaži".
// What they list, which row starts selected and when OK may end them are the
// core's (accounting_db/Choices.h).
#include <QDialog>

#include "accounting_db/Choices.h"

class QListWidget;
class CPreduzeceList;
class CObjekatList;

class ChoiceDialog : public QDialog {
    Q_OBJECT
public:
    ChoiceDialog(const QString& title, int templateId, int listId, ChoiceList choices, QWidget* parent);

    // The number chosen with OK; 0 until then.
    int chosen() const { return chosen_; }
    QListWidget* list() const { return list_; }

public slots:
    // Without a selected row nothing happens and the dialog stays open.
    void accept() override;

protected:
    int chosen_ = 0;

private:
    ChoiceList choices_;
    QListWidget* list_;
};

class CPreduzeceDlg : public ChoiceDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 130;
    static constexpr int kListId = 1000;

    explicit CPreduzeceDlg(const CPreduzeceList& companies, QWidget* parent = nullptr);
};

class ObjekatDlg : public ChoiceDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 132;
    static constexpr int kListId = 1008;

    // flags: bit 0 lists premises of kind 0, bit 1 the others.
    ObjekatDlg(const CObjekatList& premises, int preselected, int flags = 3, QWidget* parent = nullptr);
};

// The two dialogs as the accounting-database context's choosers.
void InstallChoiceDialogs();
