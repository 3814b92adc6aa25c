#pragma once
// "Uplata računa" (template 161): the cashier splits the receipt over seven
// means of payment, may name a consumer card and the buyer. The keyboard
// alone drives it: k switches between the payment and the "Kupac" section,
// Up and Down move inside the section that has the keyboard, Enter moves on
// and pays only from "Plati". What it computes and checks is
// doc::PaymentLogic's; the dialog moves texts in and out.
#include <QString>
#include <array>

#include "foundation/ui/DialogDDV.h"
#include "register_app/document/DocumentHost.h"
#include "register_app/document/PaymentLogic.h"

class QLabel;
class QListWidget;
class QPushButton;
class QGroupBox;
namespace plat {
class FieldEdit;
}

class CTrobPlati : public CMyDialogEx {
    Q_OBJECT
public:
    static constexpr int kTemplate = 161;

    // logic is initialised here. codeList opens from an empty code field
    // (none: nothing opens).
    explicit CTrobPlati(doc::PaymentLogic& logic, doc::BuyerCodeListRunner codeList = {}, QWidget* parent = nullptr);
    ~CTrobPlati() override;

    doc::PaymentLogic& Logic() { return logic_; }
    // Takes the values (without checks), recomputes and shows them.
    void TakeValues();
    void SwitchSection();
    void OnOK();

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void PutValues();
    void ShowState();
    void ApplySection(bool moveFocus);
    void CardLookup();
    bool OnCommand(int command);

    doc::PaymentLogic& logic_;
    std::array<plat::FieldEdit*, 7> slots_{};  // by payment slot
    plat::FieldEdit* cardId_ = nullptr;
    plat::FieldEdit* buyerCode_ = nullptr;
    plat::FieldEdit* buyerId_ = nullptr;
    plat::FieldEdit* optCode_ = nullptr;
    plat::FieldEdit* optValue_ = nullptr;
    plat::FieldEdit* amount_ = nullptr;
    plat::FieldEdit* paidSum_ = nullptr;
    plat::FieldEdit* change_ = nullptr;
    QLabel* changeLabel_ = nullptr;
    QListWidget* cardList_ = nullptr;
    QPushButton* pay_ = nullptr;
    QGroupBox* paymentBox_ = nullptr;
    QLabel* amountLabel_ = nullptr;
    QLabel* paidSumLabel_ = nullptr;
    QString lookedUp_;  // the card text of the last lookup
    doc::BuyerCodeListRunner codeList_;
};

// The dialog over parent, as the window runs it for F9.
doc::PaymentDialogRunner MakePaymentDialogRunner(doc::BuyerCodeListRunner codeList, QWidget* parent);
// The buyer-code list the dialog opens from an empty code field.
class CKupSifr;
doc::BuyerCodeListRunner MakeBuyerCodeListRunner(const CKupSifr& kinds, QWidget* parent);
