/*
 * Stacks the receipt list over the entry form and routes input to the panes. Posted command
 * messages wait until no modal window is open, and key presses are seen by an application-wide
 * filter before the focused widget gets them. Both end in calls on the ReceiptPanes the frame was
 * given, so the frame keeps no receipt state of its own.
 */
#include "register_app/app/CTrobChildFrame.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTableWidget>
#include <memory>

#include "platform/qt/WindowMessage.h"

CTrobChildFrame::CTrobChildFrame(ReceiptPanes& panes, QWidget* parent)
    : QSplitter(Qt::Vertical, parent), panes_(panes) {
    setObjectName(QStringLiteral("TrobChildFrame"));
    addWidget(panes_.ListView());
    addWidget(panes_.Form());
    setSizes({kListHeight, 10});
    // Key events go to the focused child, not to the splitter, so the filter sits on the
    // application. Qt drops it when the frame is destroyed.
    qApp->installEventFilter(this);
}

bool CTrobChildFrame::event(QEvent* event) {
    if (auto* message = dynamic_cast<plat::WindowMessage*>(event)) {
        switch (message->message()) {
            case plat::msg::kPostedReceipts:
            case plat::msg::kRefund:
            case plat::msg::kProforma:
            case plat::msg::kCopy:
                // Never inside a modal loop: the menu that posted it closes first.
                if (QApplication::activeModalWidget()) {
                    // The repost carries just the number, which is all RunPostedCommand takes; the
                    // modal check runs again at its next delivery.
                    plat::postMessage(this, message->message());
                    return true;
                }
                panes_.RunPostedCommand(message->message());
                return true;
            default:
                break;
        }
    }
    return QSplitter::event(event);
}

void CTrobChildFrame::NoteKeyPress(const QKeyEvent& key) {
    // ReceiptFinished is tested here too because ReceiptWindow::PreTranslateKey calls without
    // asking. P opens the register menu, which then still finds the finished receipt.
    if (QApplication::activeModalWidget() || key.key() == Qt::Key_F9 || key.key() == Qt::Key_P ||
        !panes_.ReceiptFinished())
        return;
    panes_.StartNewReceipt();
    if (QWidget* form = panes_.Form())
        QCoreApplication::sendPostedEvents(form);
}

bool CTrobChildFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && panes_.ReceiptFinished()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // A key event also passes through the native window object, which is no QWidget and is
        // skipped. Widgets of other windows, dialogs included, fail isAncestorOf and leave the
        // receipt alone.
        if (widget && isAncestorOf(widget))
            NoteKeyPress(*static_cast<QKeyEvent*>(event));
    }
    return QSplitter::eventFilter(watched, event);
}

namespace {

// ReceiptFinished stays false, so no key starts a receipt here. The splitter becomes the owner of
// both widgets.
class PlaceholderPanes : public ReceiptPanes {
public:
    PlaceholderPanes() {
        list_ = new QTableWidget(0, 7);
        list_->setObjectName(QStringLiteral("TrobLstView"));
        list_->setHorizontalHeaderLabels({"Šifra", "Naziv", "Količina", "Cena", "Rabat", "Iznos", "Porez"});
        list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        form_ = new QLabel(QStringLiteral("Šifra robe:"));
        form_->setObjectName(QStringLiteral("TrobForm"));
        form_->setFocusPolicy(Qt::StrongFocus);
    }
    QWidget* ListView() override { return list_; }
    QWidget* Form() override { return form_; }
    bool ReceiptFinished() const override { return false; }
    void StartNewReceipt() override { list_->setRowCount(0); }
    void RunPostedCommand(int) override {}

private:
    QTableWidget* list_;
    QLabel* form_;
};

}  // namespace

std::unique_ptr<ReceiptPanes> MakePlaceholderPanes() { return std::make_unique<PlaceholderPanes>(); }
