/*
 * Joins the receipt document to its screen. The constructor makes the dialog runners, the document
 * and the two views, and wires the list's commands to document calls; Open finishes the wiring
 * once a child frame holds the views. Keys and menu choices travel as commands or messages to the
 * list, whose handlers call the document, and the document calls back here as its host for
 * dialogs, cashier, link and printing. The splitter owns the views, so QPointers hold them and
 * turn null if it deletes them first.
 */
#include "register_app/app/ReceiptWindow.h"

#include <QApplication>

#include "foundation/mlib/MString.h"
#include "foundation/users/CUser.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/Cursor.h"
#include "platform/qt/WindowMessage.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/dialogs/receipt/CMaintDlg.h"
#include "register_app/dialogs/receipt/CPopustDlg.h"
#include "register_app/dialogs/receipt/CPrinterDlg.h"
#include "register_app/dialogs/receipt/CRacunTrazi.h"
#include "register_app/dialogs/receipt/CTrobKupUpl.h"
#include "register_app/dialogs/receipt/CTrobMsgDlg.h"
#include "register_app/dialogs/receipt/CTrobPlati.h"
#include "register_app/dialogs/receipt/CTrobRobaTrazi.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/link/NewBusinessYear.h"
#include "register_app/link/CReplication.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"

namespace {

doc::BuyerCodeListRunner CodeList(CTrobApp& app) {
    if (CKupSifr* codes = app.BuyerCodes())
        return MakeBuyerCodeListRunner(*codes, &app.MainFrame());
    return {};
}

}  // namespace

// The configuration must be loaded by now, since Conf() is dereferenced without a test. CTrobDoc
// receives *this while this constructor is still running: the runners are ready by then, but
// list_, form_ and frame_ are not yet constructed, so the document may not reach for them while it
// is being made.
ReceiptWindow::ReceiptWindow(CTrobApp& app)
    : app_(app),
      codeTables_(app.BuyerCodes() ? std::make_unique<doc::KupSifrCodeTables>(*app.BuyerCodes()) : nullptr),
      discount_(CPopustDlg::Runner(*app.Conf(), &app.MainFrame())),
      payment_(MakePaymentDialogRunner(CodeList(app), &app.MainFrame())),
      cardDeposit_(CTrobKupUpl::Runner(&app.MainFrame())),
      postedReceipts_(CRacunTrazi::Runner(
          [&app] {
              // Read when the runner asks, not fixed here, so an accounting path, company or
              // premises changed in the settings counts without rebuilding the window.
              const CTrobConf& conf = *app.Conf();
              return CRacunTrazi::Where{
                  DataLocation::FromFolder(conf.rec.accountingPath.get(), conf.rec.companyId, conf.rec.premisesId),
                  conf.businessYear};
          },
          &app.MainFrame())),
      doc_(std::make_unique<CTrobDoc>(*app.Conf(), app.PfrClient(), app.TaxRates(), *this)) {
    QWidget* owner = &app.MainFrame();
    list_ = new CTrobLstView(*doc_);
    form_ = new CTrobForm(*doc_);
    form_->setNotice([form = form_.data()](const QString& text) { CTrobMsgDlg::Show(text, form); });
    form_->setGoodsSearch([this, owner]() -> std::optional<std::string> {
        // The dialog works on code, which starts as "0". It is read back only after Accepted, so a
        // cancelled search returns nothing rather than "0".
        MLib::MString<15> code("0");
        CTrobRobaTrazi search(doc_->Conf().DataFolder(), code, owner);
        if (search.exec() != QDialog::Accepted)
            return std::nullopt;
        return std::string(code.view());
    });
    list_->setForm(form_);
    // destroyed is emitted when the view's own parts are already gone, so the handler passes the
    // pointer on without using it. The document is still alive when the destructor below deletes
    // the views, because members go only after the destructor's body.
    for (CTrobView* view : {static_cast<CTrobView*>(list_.data()), static_cast<CTrobView*>(form_.data())}) {
        doc_->AddView(view);
        // The frame may delete the views first: the document must not keep them.
        QObject::connect(dynamic_cast<QObject*>(view), &QObject::destroyed,
                         [doc = doc_.get(), view] { doc->RemoveView(view); });
    }

    // These handlers capture this. The list that holds them is deleted at the latest in the
    // destructor, so they do not outlive the window.
    ReceiptCommands& commands = list_->commands();
    commands.pay = [this] { doc_->Pay(); };
    commands.registerMenu = [this] { RunRegisterMenu(); };
    commands.postedReceipts = [this] { doc_->ShowPostedReceipts(); };
    commands.refund = [this] { doc_->MakeRefund(); };
    commands.proforma = [this] { doc_->ToggleProforma(); };
    commands.copy = [this] { doc_->MakeCopy(); };
    commands.resendLast = [this] { doc_->ResendLastRequest(); };
    commands.cardDeposit = [this] { doc_->DepositToCard(); };
    // Registered last: if an earlier step throws, the application never gets a pointer to a
    // half-built window.
    app.SetReceiptWindow(doc_.get(), list_);
}

void ReceiptWindow::ShowCursor(bool show) { plat::CursorCounter::show(show); }

std::optional<double> ReceiptWindow::RunDiscountDialog(const doc::DiscountRequest& request) {
    return discount_(request);
}

bool ReceiptWindow::RunPaymentDialog(doc::PaymentLogic& logic) { return payment_(logic); }

doc::Cashier ReceiptWindow::LoggedInCashier() const {
    users::CUser* user = app_.User();
    // Number 0 means that nobody is logged in, the same test InitInstance makes after the login;
    // the caller then gets an empty Cashier.
    if (!user || user->GetLoggedInNo() == 0)
        return {};
    return {user->GetLoggedInNo(), user->GetLoggedInName()};
}

void ReceiptWindow::PollLink() {
    if (repl::CReplication* link = app_.Link())
        link->Poll();
}

std::optional<doc::CardDeposit> ReceiptWindow::RunCardDepositDialog(CTrobKup& customers, int32_t accountingNo) {
    return cardDeposit_(customers, accountingNo);
}

// The accounting database counts only once the link has connected since
// start, and only while it can be reached now.
bool ReceiptWindow::DatabaseAvailable() const {
    const repl::CReplication* link = app_.Link();
    return link && link->enabled && repl::CReplication::IsReachable(app_.Conf()->rec.accountingPath.get());
}

std::optional<doc::PickedReceipt> ReceiptWindow::RunPostedReceiptSearch(const CRacFilter& filter) {
    return postedReceipts_(filter);
}

// The frame may have deleted the list first: nothing prints then.
bool ReceiptWindow::Print(std::vector<PrintLine>& lines, const std::string& qrImage, MsgList* messages) {
    return list_ && list_->PrintPrintout(lines, qrImage, messages);
}

ReceiptWindow::~ReceiptWindow() {
    // Unregistered first, so the application stops handing out the document and list before either
    // is destroyed.
    app_.SetReceiptWindow(nullptr, nullptr);
    // The views hold the document: they go first, unless the frame took them.
    delete form_.data();
    // A view the frame has already deleted reads as null, and deleting null does nothing. A view
    // deleted here leaves its splitter, so the frame will not delete it a second time.
    delete list_.data();
}

QWidget* ReceiptWindow::ListView() { return list_; }
QWidget* ReceiptWindow::Form() { return form_; }

bool ReceiptWindow::ReceiptFinished() const { return doc_->Finished(); }

// Sent rather than posted: the new receipt must be there on return, because NoteKeyPress goes on
// to deliver the events it posted to the form.
void ReceiptWindow::StartNewReceipt() { plat::sendMessage(list_, plat::msg::kNewReceipt); }

void ReceiptWindow::RunPostedCommand(int message) { plat::sendMessage(list_, message); }

void ReceiptWindow::Open(CTrobChildFrame* frame) {
    frame_ = frame;
    // The list must know its frame and the form its command target before the first updates at the
    // end, which may already use them.
    list_->setFrame(frame);
    form_->setCommandTarget(list_);
    plat::attachAccelerators(frame, plat::AcceleratorScope{{plat::acceleratorTable(plat::accel::kChildFrameTable)},
                                                           list_.data(),
                                                           [this](QKeyEvent& key) { return PreTranslateKey(key); },
                                                           [this](int command) {
                                                               RunCommand(command);
                                                               return true;
                                                           }});
    list_->InitialUpdate();
    form_->InitialUpdate();
}

// Returning true consumes the key; false lets it go on to the accelerator table and the focused
// widget. NoteKeyPress must run before the letters are looked up: R after a finished receipt first
// starts a new one, and the discount command then meets that receipt. P leaves the finished one on
// screen and opens the menu over it.
bool ReceiptWindow::PreTranslateKey(QKeyEvent& key) {
    // The window is blocked under a modal dialog: a key sent to it then is
    // no command, or a second menu would open inside the first.
    if (QApplication::activeModalWidget())
        return true;
    if (frame_)
        frame_->NoteKeyPress(key);
    namespace a = plat::accel;
    // Y and Z change places between QWERTY and QWERTZ layouts, so both hold the receipt and the
    // same physical key works under either.
    static const std::pair<int, int> letters[] = {
        {Qt::Key_Space, a::kGoodsCode}, {Qt::Key_L, a::kLogin},    {Qt::Key_P, a::kRegisterMenu},
        {Qt::Key_Q, a::kLastLine},      {Qt::Key_R, a::kDiscount}, {Qt::Key_Y, a::kHoldReceipt},
        {Qt::Key_Z, a::kHoldReceipt},
    };
    for (const auto& [letter, command] : letters) {
        if (key.key() == letter) {
            RunCommand(command);
            return true;
        }
    }
    return false;
}

// The login goes to the main window, whose command map is the application's;
// every other command is the list's.
void ReceiptWindow::RunCommand(int command) {
    if (command == plat::accel::kLogin)
        plat::sendCommand(&app_.MainFrame(), command);
    else if (list_)
        plat::sendCommand(list_, command);
}

void ReceiptWindow::RunRegisterMenu() {
    CPrinterDlg::Actions actions;
    // The link is looked up each time maintenance opens. Without one the three commands stay empty
    // functions.
    actions.maintenance = [this](QWidget* parent) {
        CMaintDlg::Commands commands;
        if (repl::CReplication* link = app_.Link()) {
            commands.copyGoods = [link] { link->CopyGoodsFull(); };
            commands.copyCustomers = [link] { link->CopyCustomersFull(); };
            commands.newYear = [link, conf = app_.Conf()] { repl::OpenNewBusinessYear(*link, *conf); };
        }
        CMaintDlg maintenance(std::move(commands), parent);
        maintenance.exec();
    };
    // A failed run quits the program itself, once the menu's command is over.
    actions.settings = [this](QWidget*) {
        app_.ConfigureFromMenu();
        return true;
    };
    // Zero means no receipt command was chosen. The message is read while the menu still exists,
    // and the inner block destroys the menu before the post, so the child frame does not find it
    // as the active modal window and put the command off.
    int message = 0;
    {
        CPrinterDlg menu(*doc_, std::move(actions), &app_.MainFrame());
        menu.exec();
        message = menu.Message();
    }
    if (message && frame_)
        plat::postMessage(frame_, message);
}
