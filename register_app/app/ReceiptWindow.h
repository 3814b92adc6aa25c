#pragma once
// The real receipt window's panes: the receipt document with its list view
// over the entry form. The window is the document's host: the cursor, the
// discount, payment and card-deposit dialogs, the buyer codes, the cashier,
// the link's poll, the database check, the posted-receipt search and the
// list's printer. It runs the register menu and the goods search for the
// views.
#include <QPointer>
#include <memory>
#include <optional>

#include "register_app/app/CTrobChildFrame.h"
#include "register_app/document/DocumentHost.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"

class CTrobApp;
class CTrobDoc;
class QKeyEvent;

class ReceiptWindow : public ReceiptPanes, public doc::DocumentHost {
public:
    // Opens the document on the app's configuration (a file error passes on)
    // and registers it and the list view as the app's receipt window.
    explicit ReceiptWindow(CTrobApp& app);
    ~ReceiptWindow() override;

    QWidget* ListView() override;
    QWidget* Form() override;
    bool ReceiptFinished() const override;
    void StartNewReceipt() override;
    void RunPostedCommand(int message) override;

    // Once the child frame holds the panes: the commands' accelerators on
    // the frame, then the views' first update.
    void Open(CTrobChildFrame* frame);

    CTrobDoc& Document() { return *doc_; }

    // Key P: the register menu, modal over the main window; the receipt
    // command it chose is posted to the child frame once it has closed.
    void RunRegisterMenu();

    // doc::DocumentHost.
    void ShowCursor(bool show) override;
    std::optional<double> RunDiscountDialog(const doc::DiscountRequest& request) override;
    bool RunPaymentDialog(doc::PaymentLogic& logic) override;
    const doc::BuyerCodeTables* BuyerCodes() const override { return codeTables_.get(); }
    doc::Cashier LoggedInCashier() const override;
    void PollLink() override;
    std::optional<doc::CardDeposit> RunCardDepositDialog(CTrobKup& customers, int32_t accountingNo) override;
    bool DatabaseAvailable() const override;
    std::optional<doc::PickedReceipt> RunPostedReceiptSearch(const CRacFilter& filter) override;
    bool Print(std::vector<PrintLine>& lines, const std::string& qrImage, MsgList* messages) override;

private:
    // Runs first for every key of the window: a finished receipt gives way
    // to a new one, and the register's single letters are commands whatever
    // the modifiers.
    bool PreTranslateKey(QKeyEvent& key);
    void RunCommand(int command);

    CTrobApp& app_;
    // The dialogs over the main window, made before the document that asks for them.
    std::unique_ptr<doc::KupSifrCodeTables> codeTables_;
    doc::DiscountRunner discount_;
    doc::PaymentDialogRunner payment_;
    doc::CardDepositRunner cardDeposit_;
    doc::PostedReceiptRunner postedReceipts_;
    std::unique_ptr<CTrobDoc> doc_;
    QPointer<CTrobLstView> list_;
    QPointer<CTrobForm> form_;
    QPointer<CTrobChildFrame> frame_;
};
