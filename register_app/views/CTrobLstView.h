#pragma once
// The receipt window's upper pane: one row per receipt line, asked of the
// document when drawn (GetRowTexts has no side effects, so a row may be
// drawn at any moment, even inside a dialog's loop). The receipt commands
// of table 160 arrive here as CommandEvents through the child frame; the
// view moves the keyboard between the form and the list and hands every
// receipt command to the document. It is also the register's print path.
//
// Commands whose document operation lives outside the line editing (pay,
// register menu, card deposit, posted receipts, re-send, refund, proforma,
// copy) run through ReceiptCommands, which the application fills from the
// document and its dialogs.
#include <QAbstractTableModel>
#include <QTableView>
#include <functional>
#include <memory>

#include "register_app/document/CTrobView.h"
#include "register_app/views/CReceiptPrinter.h"

class CTrobDoc;
class CTrobForm;

struct ReceiptCommands {
    std::function<void()> pay;             // CTrobDoc::Pay
    std::function<void()> registerMenu;    // the register menu, modal on the document
    std::function<void()> cardDeposit;     // CTrobDoc::DepositToCard
    std::function<void()> postedReceipts;  // CTrobDoc::ShowPostedReceipts
    std::function<void()> resendLast;      // CTrobDoc::ResendLastRequest
    std::function<void()> refund;          // CTrobDoc::MakeRefund
    std::function<void()> proforma;        // CTrobDoc::ToggleProforma
    std::function<void()> copy;            // CTrobDoc::MakeCopy
};

// The rows of the receipt; its count follows the document by inserts and
// removals, so a selection survives a change.
class ReceiptLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 7;
    explicit ReceiptLinesModel(CTrobDoc& doc, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Makes the row count the document's line count.
    void SetRowCount(int count);
    void RowChanged(int row);

private:
    CTrobDoc& doc_;
    int rows_ = 0;
};

class CTrobLstView : public QTableView, public CTrobView {
    Q_OBJECT
public:
    CTrobLstView(CTrobDoc& doc, CReceiptPrinter::TargetOpener openPrinter = {}, QWidget* parent = nullptr);
    ~CTrobLstView() override;

    void setForm(CTrobForm* form) { form_ = form; }
    // Where the list's single-letter keys go as commands. Default: the
    // parent widget.
    void setFrame(QObject* frame) { frame_ = frame; }
    void setCommands(ReceiptCommands commands) { commands_ = std::move(commands); }
    ReceiptCommands& commands() { return commands_; }

    void InitialUpdate();
    // Runs one command of table 160; false for a command it does not know.
    bool RunCommand(int id);

    void OnUpdate(CTrobView* sender, int hint) override;
    // The register's printouts, on the list's printer (the window prints
    // the document's printouts here).
    bool PrintPrintout(std::vector<PrintLine>& printLines, const std::string& qrImage,
                       MsgList* messages = nullptr);

    bool listMode() const { return listMode_; }
    bool lineEdit() const { return lineEdit_; }
    ReceiptLinesModel* linesModel() const { return model_; }
    CReceiptPrinter& printer() { return *printer_; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int LineCount() const;
    int SelectedRow() const;
    void SelectRow(int row);
    void GoodsCode();
    void ToggleListMode();
    // The list takes the focus and the document the selected row's line
    // (the last row's when none is selected).
    void FollowSelectedRow();
    void EndLineEdit();
    void KeepSelectionVisible(bool on);
    void SendToForm(int message);
    void PostToForm(int message);
    // Runs op (when set) with the focus put back where it was.
    void KeepingFocus(const std::function<void()>& op);
    bool RunDocumentMessage(int message);

    CTrobDoc& doc_;
    ReceiptLinesModel* model_;
    std::unique_ptr<CReceiptPrinter> printer_;
    CTrobForm* form_ = nullptr;
    QObject* frame_ = nullptr;
    ReceiptCommands commands_;
    bool listMode_ = false;
    bool lineEdit_ = false;
    bool initialised_ = false;
};
