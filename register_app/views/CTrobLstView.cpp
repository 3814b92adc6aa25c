/*
 * Shows the receipt's lines as a read-only table and turns commands, posted messages and keys into
 * document calls, moving the keyboard focus as it goes. The model holds only a row count, which
 * OnUpdate takes from the document; cell texts are fetched when a view asks for them. event()
 * routes window messages to RunDocumentMessage and command events to RunCommand, while
 * keyPressEvent passes certain characters to the frame as commands. These paths share listMode_
 * and lineEdit_, which steer focus and discounts. Table rows count from 0 and document lines from
 * 1. InitialUpdate must run first, since OnUpdate returns at once until then.
 */
#include "register_app/views/CTrobLstView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTimer>
#include <exception>

#include "foundation/mlib/Cp1250.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"

namespace {

struct Column {
    const char* heading;
    int width;
    bool right;
};
// The position in this table is the column number that data() switches on, so entry 3 ("Mera")
// must stay paired with case 3, row.unit. Reordering one means reordering the other.
const Column kColumnSpecs[ReceiptLinesModel::kColumns] = {
    {"Rbr.", 45, true},     {"Šifra", 135, true},     {"Roba", 225, false}, {"Mera", 54, false},
    {"Količina", 108, true}, {"Cena", 99, true},       {"Iznos", 108, true},
};

// A document message is not run while a modal widget is up (a dialog's
// loop, the closing menu): it waits this long and tries again.
constexpr int kModalRetryMs = 100;

}  // namespace

ReceiptLinesModel::ReceiptLinesModel(CTrobDoc& doc, QObject* parent) : QAbstractTableModel(parent), doc_(doc) {}

int ReceiptLinesModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ReceiptLinesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ReceiptLinesModel::data(const QModelIndex& index, int role) const {
    // The row is tested against the announced count, not the document's own, so a line the
    // document has just added stays hidden until SetRowCount reports it.
    if (!index.isValid() || index.row() >= rows_)
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment((kColumnSpecs[index.column()].right ? Qt::AlignRight : Qt::AlignLeft) |
                                                 Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    const RowTexts& row = doc_.GetRowTexts(index.row() + 1);
    const char* text = "";
    switch (index.column()) {
    case 0: text = row.number; break;
    case 1: text = row.code; break;
    case 2: text = row.name; break;
    case 3: text = row.unit; break;
    case 4: text = row.quantity; break;
    case 5: text = row.price; break;
    case 6: text = row.amount; break;
    default: break;
    }
    // The document's texts are code page 1250 bytes, unlike the headings, which are UTF-8; each
    // needs its own conversion.
    return QString::fromStdU16String(MLib::Cp1250ToUtf16(text));
}

QVariant ReceiptLinesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumnSpecs[section].heading);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(kColumnSpecs[section].right ? Qt::AlignRight : Qt::AlignLeft));
    return {};
}

// Grows or shrinks at the end only: going from 3 to 5 inserts rows 3 and 4, going from 5 to 3
// removes them. Qt requires rows_ to change between the begin and end calls. An equal count
// signals nothing, so changed text in an existing row needs RowChanged.
void ReceiptLinesModel::SetRowCount(int count) {
    if (count > rows_) {
        beginInsertRows({}, rows_, count - 1);
        rows_ = count;
        endInsertRows();
    } else if (count < rows_) {
        beginRemoveRows({}, count, rows_ - 1);
        rows_ = count;
        endRemoveRows();
    }
}

// Takes a row counted from 0 and ignores one outside the announced rows, so SetRowCount has to
// come first for a new line.
void ReceiptLinesModel::RowChanged(int row) {
    if (row >= 0 && row < rows_)
        emit dataChanged(index(row, 0), index(row, kColumns - 1));
}

// The model is a Qt child of the view and is deleted with it; the printer is owned by the
// unique_ptr. Until setFrame is called, commands from keys go to the parent widget.
CTrobLstView::CTrobLstView(CTrobDoc& doc, CReceiptPrinter::TargetOpener openPrinter, QWidget* parent)
    : QTableView(parent),
      doc_(doc),
      model_(new ReceiptLinesModel(doc, this)),
      printer_(std::make_unique<CReceiptPrinter>(doc.Conf().rec, std::move(openPrinter))),
      frame_(parent) {
    setModel(model_);
}

CTrobLstView::~CTrobLstView() = default;

void CTrobLstView::InitialUpdate() {
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    setFont(bold);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Widths can be set only because the constructor has already attached the model; without it
    // the header would have no sections to resize.
    for (int c = 0; c < ReceiptLinesModel::kColumns; ++c)
        setColumnWidth(c, kColumnSpecs[c].width);
    listMode_ = false;
    initialised_ = true;
}

int CTrobLstView::LineCount() const { return doc_.LineCount(); }

// Gives the row counted from 0, or -1 when nothing is selected. Single selection mode means the
// front entry is the whole answer.
int CTrobLstView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

// An out-of-range row, such as the -1 of an empty list, leaves the selection alone. The current
// index is moved too, because arrow keys start from it.
void CTrobLstView::SelectRow(int row) {
    if (row < 0 || row >= model_->rowCount())
        return;
    setCurrentIndex(model_->index(row, 0));
    selectRow(row);
}

// Without a form the message is dropped, so callers need no check of their own.
void CTrobLstView::SendToForm(int message) {
    if (form_)
        plat::sendMessage(form_, message);
}

void CTrobLstView::PostToForm(int message) {
    if (form_)
        plat::postMessage(form_, message);
}

// When on, the inactive highlight takes the active colours, so the selected row looks the same in
// either state while its line is edited in the form. When off, the inactive colours come back from
// the application's palette.
void CTrobLstView::KeepSelectionVisible(bool on) {
    QPalette p = palette();
    const QPalette normal = QApplication::palette(this);
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, on ? p.color(QPalette::Active, role) : normal.color(QPalette::Inactive, role));
    setPalette(p);
}

// Only the focus and the highlight are put back here; lineEdit_ stays set until OnUpdate clears
// it.
void CTrobLstView::EndLineEdit() {
    if (!lineEdit_)
        return;
    SendToForm(plat::msg::kFocusGoodsCode);
    KeepSelectionVisible(false);
}

void CTrobLstView::GoodsCode() {
    // Cleared before the document is called: an OnUpdate arriving with list mode still on would
    // give the focus back to the list.
    listMode_ = false;
    SendToForm(plat::msg::kFocusGoodsCode);
    doc_.SelectLine(0, this);
    // The focus is requested again after the selection, so the goods code field is the last one
    // asked for.
    PostToForm(plat::msg::kFocusGoodsCode);
}

void CTrobLstView::ToggleListMode() {
    if (listMode_) {
        EndLineEdit();
        GoodsCode();
        return;
    }
    const int count = LineCount();
    // An empty receipt has no row to follow, so list mode is not entered.
    if (count == 0)
        return;
    FollowSelectedRow();
    listMode_ = true;
}

void CTrobLstView::FollowSelectedRow() {
    setFocus(Qt::OtherFocusReason);
    int row = SelectedRow();
    if (row < 0) {
        row = LineCount() - 1;
        SelectRow(row);
    }
    doc_.SelectLine(row + 1, this);
}

void CTrobLstView::KeepingFocus(const std::function<void()>& op) {
    // The QPointer turns null if op destroys the widget that had the focus, so a dead widget is
    // never given it back.
    QPointer<QWidget> was = QApplication::focusWidget();
    if (op)
        op();
    if (was)
        was->setFocus(Qt::OtherFocusReason);
}

// True means the command is known, even when it had nothing to do, such as paying an empty
// receipt.
bool CTrobLstView::RunCommand(int id) {
    namespace a = plat::accel;
    switch (id) {
    case a::kGoodsCode:
        GoodsCode();
        return true;
    case a::kListMode:
        ToggleListMode();
        return true;
    case a::kBacktab:  // taken so that it never moves the focus
        return true;
    case a::kDeleteLine:
        EndLineEdit();
        doc_.DeleteLine();
        return true;
    case a::kDeleteAllLines:
        KeepingFocus([this] {
            // The second button is the default, so pressing Enter straight away does not clear the
            // receipt.
            if (MsgBox(u"Brisanje svih redova?", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
                doc_.NewReceipt(true);
        });
        return true;
    case a::kLastLine:
        doc_.SelectLine(LineCount(), nullptr);
        PostToForm(plat::msg::kFocusQuantity);
        // Set after SelectLine, because an OnUpdate during that call would reset it.
        lineEdit_ = true;
        return true;
    case a::kDiscount:
        // While browsing the list the discount is for the whole receipt; during line entry or
        // editing the form handles it for one line.
        if (listMode_ && !lineEdit_)
            doc_.ApplyReceiptDiscount();
        else
            SendToForm(plat::msg::kLineDiscount);
        return true;
    case a::kPay:
        if (LineCount() == 0)
            return true;
        // A true result ends the command before the focus moves or payment starts.
        if (doc_.GiveWayBeforePay())
            return true;
        GoodsCode();
        KeepingFocus(commands_.pay);
        return true;
    case a::kRegisterMenu:
        doc_.GiveWayBeforeMenu();
        if (!listMode_)
            SendToForm(plat::msg::kFocusGoodsCode);
        KeepingFocus(commands_.registerMenu);
        return true;
    case a::kCardDeposit:
        if (!doc_.Conf().rec.consumerCards)
            return true;
        if (!listMode_)
            SendToForm(plat::msg::kFocusGoodsCode);
        KeepingFocus(commands_.cardDeposit);
        return true;
    case a::kQuickKey:
        listMode_ = false;
        SendToForm(plat::msg::kFocusGoodsCode);
        doc_.SelectLine(0, this);
        // The steps match GoodsCode except for this last request, which leaves the focus on the
        // quick key instead.
        PostToForm(plat::msg::kFocusQuickKey);
        return true;
    case a::kGoodsSearch:
        if (!listMode_)
            SendToForm(plat::msg::kFocusGoodsCode);
        return true;
    case a::kHoldReceipt:
        SendToForm(plat::msg::kFocusGoodsCode);
        doc_.HoldReceipt();
        SendToForm(plat::msg::kFocusGoodsCode);
        return true;
    case a::kPostedReceipts:
        if (commands_.postedReceipts)
            commands_.postedReceipts();
        return true;
    case a::kResendLast:
        if (commands_.resendLast)
            commands_.resendLast();
        return true;
    default:
        return false;
    }
}

bool CTrobLstView::RunDocumentMessage(int message) {
    // Pointing at the stored function lets an unknown message return false before the modal check,
    // and an unset command is still claimed as handled.
    const std::function<void()>* op = nullptr;
    switch (message) {
    case plat::msg::kPostedReceipts: op = &commands_.postedReceipts; break;
    case plat::msg::kRefund: op = &commands_.refund; break;
    case plat::msg::kProforma: op = &commands_.proforma; break;
    case plat::msg::kCopy: op = &commands_.copy; break;
    default: return false;
    }
    // Never inside another loop: the closing menu posts these as it ends.
    if (QApplication::activeModalWidget()) {
        // The repost comes back through event() and is tested again, so it repeats every 100 ms
        // while a modal widget is up. With the view as context, the timer's call is dropped if the
        // view is destroyed.
        QTimer::singleShot(kModalRetryMs, this, [this, message] { plat::postMessage(this, message); });
        return true;
    }
    if (*op)
        (*op)();
    return true;
}

bool CTrobLstView::event(QEvent* e) {
    // Qt does not support exceptions leaving an event handler, so they are reported here and the
    // event counts as handled.
    try {
        if (auto* m = plat::windowMessage(e)) {
            if (m->message() == plat::msg::kNewReceipt) {
                doc_.NewReceipt(true);
                return true;
            }
            if (RunDocumentMessage(m->message()))
                return true;
        }
        if (e->type() == plat::CommandEvent::eventType()) {
            auto* c = static_cast<plat::CommandEvent*>(e);
            const bool handled = RunCommand(c->id());
            if (handled)
                c->accept();
            return handled;
        }
    } catch (const std::exception& ex) {
        sys::reportError(sys::fromUtf8(ex.what()));
        return true;
    } catch (...) {
        sys::reportError(u"Neočekivana greška.");
        return true;
    }
    return QTableView::event(e);
}

void CTrobLstView::keyPressEvent(QKeyEvent* event) {
    const ConfRecord& rec = doc_.Conf().rec;
    const QString text = event->text();
    if (text.size() == 1) {
        const char16_t ch = text.at(0).unicode();
        QObject* target = frame_ ? frame_ : parent();
        // The configured prefix is a code page 1250 byte and must be converted before comparing:
        // 0x8E matches U+017D. The prefix only triggers the command and is not passed on. It is
        // tested before "t", so it wins if both are the same character.
        if (rec.quantityMode == 2 && rec.scannerPrefix != 0 && ch == MLib::Cp1250ToUnit(rec.scannerPrefix)) {
            if (target)
                plat::sendCommand(target, plat::accel::kGoodsCode);
            return;
        }
        if (ch == u't' || ch == u'T') {
            if (target)
                plat::sendCommand(target, plat::accel::kQuickKey);
            return;
        }
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        const int row = SelectedRow();
        if (row >= 0) {
            doc_.SelectLine(row + 1, nullptr);
            PostToForm(plat::msg::kFocusQuantity);
            lineEdit_ = true;
            KeepSelectionVisible(true);
        }
        return;
    }
    // The base class moves the selection first; reading the row earlier would send the document
    // the old line.
    QTableView::keyPressEvent(event);
    // The document follows the highlighted row after the move.
    const int row = SelectedRow();
    if (row >= 0)
        doc_.SelectLine(row + 1, this);
}

// A positive hint is the number of the changed document line, so hint 3 refreshes and scrolls to
// row 2. Zero or less refreshes no particular row.
void CTrobLstView::OnUpdate(CTrobView*, int hint) {
    if (!initialised_)
        return;
    const int count = LineCount();
    // Read before the model shrinks, since removing rows can drop the selection. With row 4 of 5
    // selected and one line deleted, 4 >= 4 holds and row 3 is selected.
    const int selected = SelectedRow();
    model_->SetRowCount(count);
    if (count > 0 && selected >= count)
        SelectRow(count - 1);
    if (hint > 0) {
        model_->RowChanged(hint - 1);
        scrollTo(model_->index(hint - 1, 0));
    }
    if (count == 0) {
        // An emptied receipt also ends list mode, through GoodsCode.
        GoodsCode();
    } else if (listMode_) {
        FollowSelectedRow();
    }
    lineEdit_ = false;
}

bool CTrobLstView::PrintPrintout(std::vector<PrintLine>& printLines, const std::string& qrImage,
                                 MsgList* messages) {
    return printer_->PrintPrintout(printLines, qrImage, messages);
}
