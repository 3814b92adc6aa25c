#include "register_app/app/ReceiptWindow.h"

#include "foundation/users/CUser.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/WindowMessage.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/dialogs/CPopustDlg.h"
#include "register_app/dialogs/CTrobMsgDlg.h"
#include "register_app/dialogs/CTrobPlati.h"
#include "register_app/document/TrobDoc.h"
#include "register_app/link/Replication.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"
#include "register_app/views/DocumentCursor.h"

ReceiptWindow::ReceiptWindow(CTrobApp& app)
    : app_(app), doc_(std::make_unique<CTrobDoc>(*app.Conf(), app.PfrClient(), app.TaxRates())) {
    QWidget* owner = &app.MainFrame();
    list_ = new CTrobLstView(*doc_);
    form_ = new CTrobForm(*doc_);
    form_->setNotice([form = form_.data()](const QString& text) { CTrobMsgDlg::Show(text, form); });
    list_->setForm(form_);
    // Every printout goes to the document's first view: the list.
    for (CTrobView* view : {static_cast<CTrobView*>(list_.data()), static_cast<CTrobView*>(form_.data())}) {
        doc_->AddView(view);
        // The frame may delete the views first: the document must not keep them.
        QObject::connect(dynamic_cast<QObject*>(view), &QObject::destroyed,
                         [doc = doc_.get(), view] { doc->RemoveView(view); });
    }

    cursorHook_.emplace(PlatformCursorHook());
    paymentRunner_.emplace(MakePaymentDialogRunner(owner));
    if (CKupSifr* codes = app.BuyerCodes()) {
        codeTables_ = std::make_unique<doc::KupSifrCodeTables>(*codes);
        codeTablesScope_.emplace(codeTables_.get());
        codeListRunner_.emplace(MakeBuyerCodeListRunner(*codes, owner));
    }
    cashier_.emplace([&app]() -> doc::Cashier {
        users::CUser* user = app.User();
        if (!user || user->GetLoggedInNo() == 0)
            return {};
        return {user->GetLoggedInNo(), user->GetLoggedInName()};
    });
    linkPoll_.emplace([&app] {
        if (repl::CReplication* link = app.Link())
            link->Poll();
    });

    discountRunner_.emplace(CPopustDlg::Runner(*app.Conf(), owner));
    ReceiptCommands& commands = list_->commands();
    commands.pay = [this] { doc_->Pay(); };
    commands.postedReceipts = [this] { doc_->ShowPostedReceipts(); };
    commands.refund = [this] { doc_->MakeRefund(); };
    commands.proforma = [this] { doc_->ToggleProforma(); };
    // F9 on a finished receipt asks for a copy: the same command as the menu's.
    copyCommand_.emplace([this] {
        if (list_->commands().copy)
            list_->commands().copy();
    });
    app.SetReceiptWindow(doc_.get(), list_);
}

ReceiptWindow::~ReceiptWindow() {
    app_.SetReceiptWindow(nullptr, nullptr);
    // The views hold the document: they go first, unless the frame took them.
    delete form_.data();
    delete list_.data();
}

QWidget* ReceiptWindow::ListView() { return list_; }
QWidget* ReceiptWindow::Form() { return form_; }

void ReceiptWindow::StartNewReceipt() { plat::sendMessage(list_, plat::msg::kReceiptFinished, 0); }

void ReceiptWindow::RunPostedCommand(int message) { plat::sendMessage(list_, message); }

void ReceiptWindow::Open(QWidget* frame) {
    list_->setFrame(frame);
    form_->setCommandTarget(list_);
    plat::attachAccelerators(
        frame, plat::AcceleratorScope{{plat::acceleratorTable(plat::accel::kChildFrameTable)}, list_.data(), {}, {}});
    list_->InitialUpdate();
    form_->InitialUpdate();
}
