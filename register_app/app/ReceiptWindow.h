#pragma once
// The real receipt window's panes: the receipt document with its list view
// over the entry form, and the hooks the document asks of the application
// (cursor, discount, payment and card-deposit dialogs, buyer codes, cashier,
// link poll, copy, the database check and the posted-receipt search) for as
// long as the window lives. It runs the register menu and the goods search
// for the views.
#include <QPointer>
#include <memory>
#include <optional>

#include "register_app/app/CTrobChildFrame.h"
#include "register_app/document/CardDepositHooks.h"
#include "register_app/document/DocumentHooks.h"
#include "register_app/document/PayHooks.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/document/PostedReceiptHooks.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"

class CTrobApp;
class CTrobDoc;
class QKeyEvent;

class ReceiptWindow : public ReceiptPanes {
public:
    // Opens the document on the app's configuration (a file error passes on)
    // and registers it and the list view as the app's receipt window.
    explicit ReceiptWindow(CTrobApp& app);
    ~ReceiptWindow() override;

    QWidget* ListView() override;
    QWidget* Form() override;
    void StartNewReceipt() override;
    void RunPostedCommand(int message) override;

    // Once the child frame holds the panes: the commands' accelerators on
    // the frame, then the views' first update.
    void Open(CTrobChildFrame* frame);

    CTrobDoc& Document() { return *doc_; }

    // Key P: the register menu, modal over the main window; the receipt
    // command it chose is posted to the child frame once it has closed.
    void RunRegisterMenu();

private:
    // Runs first for every key of the window: a finished receipt gives way
    // to a new one, and the register's single letters are commands whatever
    // the modifiers.
    bool PreTranslateKey(QKeyEvent& key);
    void RunCommand(int command);

    CTrobApp& app_;
    std::unique_ptr<CTrobDoc> doc_;
    QPointer<CTrobLstView> list_;
    QPointer<CTrobForm> form_;
    std::unique_ptr<doc::KupSifrCodeTables> codeTables_;
    std::optional<doc::ScopedCursorHook> cursorHook_;
    std::optional<doc::ScopedDiscountRunner> discountRunner_;
    std::optional<doc::ScopedPaymentDialogRunner> paymentRunner_;
    std::optional<doc::ScopedBuyerCodeTables> codeTablesScope_;
    std::optional<doc::ScopedBuyerCodeListRunner> codeListRunner_;
    std::optional<doc::ScopedCashierSource> cashier_;
    std::optional<doc::ScopedLinkPoll> linkPoll_;
    std::optional<doc::ScopedCopyCommand> copyCommand_;
    std::optional<doc::ScopedDatabaseCheck> databaseCheck_;
    std::optional<doc::ScopedPostedReceiptRunner> postedReceipts_;
    std::optional<doc::ScopedCardDepositRunner> cardDeposit_;
    QPointer<CTrobChildFrame> frame_;
};
