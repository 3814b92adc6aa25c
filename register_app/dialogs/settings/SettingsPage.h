#pragma once
// The base of the settings dialog's pages: a child CMyDialogEx that answers
// 0x42F (apply) and 0x430 (shown), keeps Enter and Escape to itself so they
// never reach the dialog's buttons, and shows the page logic's notices as
// balloons beside their controls.
#include <optional>

#include "foundation/ui/DialogDDV.h"
#include "register_app/settings/PageNotice.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class SettingsPage : public CMyDialogEx {
    Q_OBJECT
public:
    SettingsPage(int templateId, QWidget* parent);

    void ShowNotice(const settings::PageNotice& notice);

protected:
    // The 0x42F handler: -1 rejects.
    virtual int OnApply(bool validate) { return 0; }
    // The 0x430 handler.
    virtual void OnShown() {}
    // The page's own exchange; the base adds a refusal asked for by Refuse.
    virtual void Exchange(DataExchange& dx) {}

    // Shows the refusal as a failed check: the page comes forward and the
    // balloon points at the control.
    void Refuse(const settings::PageNotice& refusal);

    QLineEdit* AddEdit(int id, int maxLength = -1, bool password = false);
    QCheckBox* AddCheck(int id, const QString& text);
    QRadioButton* AddRadio(int id, const QString& text);
    QPushButton* AddButton(int id, const QString& text);
    QLabel* AddStatic(int id, const QString& text = {}, bool sunken = false);

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void DoDataExchange(DataExchange& dx) final;
    std::optional<settings::PageNotice> refusal_;
};
