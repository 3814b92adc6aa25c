/*
 * Shows the register menu for a CTrobDoc and starts what the cashier chooses. The four receipt
 * commands go through Post, which stores a message number and closes the menu for the caller to
 * act on. The processor check, financial status, maintenance and settings run while the menu stays
 * open, and the last three end in Refresh, which reads the button states again from
 * doc::RegisterMenuState. The actions supplied by the caller may be empty.
 */
#include "register_app/dialogs/receipt/CPrinterDlg.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "fiscal_client/processor/CPfrClient.h"
#include "foundation/mlib/MFileException.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/msgbox.h"
#include "register_app/dialogs/receipt/CFisPrnFinDlg.h"
#include "register_app/document/FinancialStatus.h"
#include "register_app/document/RegisterReports.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/files/Depozit.h"
#include "register_app/settings/CTrobConf.h"

CPrinterDlg::CPrinterDlg(CTrobDoc& doc, Actions actions, QWidget* parent)
    : QDialog(parent), doc_(doc), actions_(std::move(actions)), cursor_(std::make_unique<plat::CursorShown>()) {
    plat::setControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Meni kase"));
    auto* layout = new QVBoxLayout(this);
    // Captures the layout by reference, which holds because it is used only inside this
    // constructor.
    auto add = [&](int id, const QString& caption, std::function<void()> action) {
        auto* b = Add(id, caption);
        layout->addWidget(b);
        connect(b, &QPushButton::clicked, this, std::move(action));
    };
    add(doc::kPostedReceipts, QStringLiteral("Proknjiženi &dokumenti"), [this] { Post(doc::kMsgPostedReceipts); });
    add(doc::kRefundButton, QStringLiteral("Re&fundacija"), [this] { Post(doc::kMsgRefund); });
    add(doc::kProformaButton, QStringLiteral("&Predračun"), [this] { Post(doc::kMsgProforma); });
    add(doc::kCopyButton, QStringLiteral("&Kopija"), [this] { Post(doc::kMsgCopy); });
    add(doc::kProcessorCheck, QStringLiteral("Provera statusa PFR"), [this] { CheckProcessor(); });
    add(doc::kFinancialStatus, QStringLiteral("Finansijski status"), [this] { FinancialStatus(); });
    add(doc::kTraining, QStringLiteral("Obuka"), [this] {
        // Flips the mode and closes the menu without a message, so Message() stays 0.
        doc_.SetTraining(!doc_.Conf().training);
        accept();
    });
    add(doc::kMaintenance, QStringLiteral("Održavanje"), [this] {
        if (actions_.maintenance)
            actions_.maintenance(this);
        Refresh();
    });
    add(doc::kSettings, QStringLiteral("Podešavanja"), [this] { Settings(); });
    Refresh();
}

// Defined here because unique_ptr needs the complete plat::CursorShown to delete it, and the
// header only declares that type.
CPrinterDlg::~CPrinterDlg() = default;

// QDialog's accept and reject both end here, so the cursor object is released before exec()
// returns, even if the caller keeps the dialog longer.
void CPrinterDlg::done(int result) {
    cursor_.reset();
    QDialog::done(result);
}

// No pointer to the button is kept: Refresh and keyPressEvent find it again by id, so each id must
// be unique in the dialog.
QPushButton* CPrinterDlg::Add(int id, const QString& caption) {
    auto* b = new QPushButton(caption, this);
    plat::setControlId(b, id);
    b->setAutoDefault(true);  // Enter presses the button with the focus
    return b;
}

void CPrinterDlg::Refresh() {
    const doc::MenuState s = doc::RegisterMenuState(doc_);
    auto button = [this](int id) { return plat::findControlAs<QPushButton>(this, id); };
    button(doc::kPostedReceipts)->setEnabled(s.postedReceipts);
    button(doc::kRefundButton)->setEnabled(s.refund);
    button(doc::kProformaButton)->setEnabled(s.proforma);
    // Replaces the caption given in the constructor, already on the first Refresh.
    button(doc::kProformaButton)->setText(QString::fromStdU16String(s.proformaCaption));
    button(doc::kCopyButton)->setEnabled(s.copy);
    QPushButton* training = button(doc::kTraining);
    training->setEnabled(s.training);
    // Starts from the dialog's own palette each time, so the red goes away once training is off.
    QPalette palette = this->palette();
    if (s.trainingOn)
        palette.setColor(QPalette::Button, Qt::red);
    training->setPalette(palette);
}

void CPrinterDlg::Post(int message) {
    // Stored before closing, because the caller reads it when exec() has returned.
    message_ = message;
    accept();
}

void CPrinterDlg::keyPressEvent(QKeyEvent* event) {
    // The buttons' letters work without Alt, as in the system's dialogs.
    static const std::pair<int, int> letters[] = {{Qt::Key_D, doc::kPostedReceipts},
                                                  {Qt::Key_F, doc::kRefundButton},
                                                  {Qt::Key_P, doc::kProformaButton},
                                                  {Qt::Key_K, doc::kCopyButton}};
    // Another modifier leaves the key to the base class: P and Alt+P press the proforma button,
    // Ctrl+P does not.
    if (!(event->modifiers() & ~(Qt::ShiftModifier | Qt::AltModifier | Qt::KeypadModifier))) {
        for (const auto& [key, id] : letters) {
            if (event->key() == key) {
                if (auto* b = plat::findControlAs<QPushButton>(this, id); b && b->isEnabled())
                    b->click();
                // The letter of a disabled button is used up as well, without any action.
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void CPrinterDlg::CheckProcessor() {
    CPfrClient& pfr = doc_.Pfr();
    // Must come before the two availability values are read. Each counts as available only above
    // 0, and an empty text shows no box.
    pfr.EnsureReady(false, true);
    const std::u16string text = doc::ProcessorCheckText(pfr.VpfrAvailable() > 0, pfr.LpfrAvailable() > 0);
    if (!text.empty())
        MsgBox(text, MB_OK | MB_ICONINFORMATION);
}

void CPrinterDlg::FinancialStatus() {
    if (actions_.financialStatus) {
        actions_.financialStatus(this);
    } else {
        try {
            // Used when the caller gave no action of its own. The dialog refers to status, so it
            // is declared last and destroyed first. The catch also covers a file error while these
            // objects are built.
            Depozit depozit(doc_.Conf().DataFolder());
            doc::FinancialStatus status(doc_, depozit);
            CFisPrnFinDlg dlg(status, this);
            dlg.exec();
        } catch (const MLib::MFileException&) {
            // Reported by the file that failed.
        }
    }
    Refresh();
}

void CPrinterDlg::Settings() {
    // The exit is queued, so this handler and its Refresh finish before the event loops are told
    // to stop. Without a settings action only the Refresh happens.
    if (actions_.settings && !actions_.settings(this))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); },
                                  Qt::QueuedConnection);
    Refresh();
}
