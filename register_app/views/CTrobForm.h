#pragma once
// The receipt window's lower pane (dialog 157): goods code, quantity and
// quick-key entry, the goods just found, the total, the clock and, once a
// receipt is finished, paid amount, change and receipt number.
//
// Entries run when a field loses the focus to another field of the window;
// a focus loss from window activation or a popup is ignored, or a dialog
// opened inside an entry would run it again. Enter (command 1) marks the
// code as confirmed and steps to the next field: code -> quantity -> code.
#include <QWidget>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "register_app/document/CTrobView.h"
#include "register_app/files/ScaleLayout.h"

class CDblEdit;
class CEanEdit;
class CSpeedKey;
class CTrobDoc;
class QLabel;
class QLineEdit;
class QListWidget;
class QTimer;
namespace plat { class FieldEdit; }

class CTrobForm : public QWidget, public CTrobView {
    Q_OBJECT
public:
    enum Id {
        kTemplate = 157, kCode = 1007, kQuantity = 1009, kFound = 1011, kClock = 1014, kRegister = 1016,
        kTotal = 1024, kPaidCaption = 1107, kPaid = 1101, kChangeCaption = 1109, kChange = 1103,
        kNumberCaption = 1110, kNumber = 1104, kQuickKey = 1132, kHeld = 1166, kState = 1167,
    };
    static constexpr int kClockMs = 10000;
    static constexpr int kCmdGoodsCode = 32788, kCmdQuickKey = 32799;

    using Clock = std::function<std::time_t()>;
    // The goods search on the data folder: the chosen code, or nothing when
    // it was cancelled.
    using GoodsSearch = std::function<std::optional<std::string>()>;
    // Shows a notice; the application installs its notice dialog, and
    // without one it is a standard information box.
    using Notice = std::function<void(const QString&)>;

    explicit CTrobForm(CTrobDoc& doc, QWidget* parent = nullptr);
    ~CTrobForm() override;

    // Where the form's commands go (the scanner prefix, "t"): the child
    // frame, which hands them to the list view. Default: the parent widget.
    void setCommandTarget(QObject* target) { commandTarget_ = target; }
    void setClock(Clock clock, int intervalMs = kClockMs);
    void setGoodsSearch(GoodsSearch search) { search_ = std::move(search); }
    void setNotice(Notice notice) { notice_ = std::move(notice); }

    // Once, when the window is first shown: reads the quick keys and scale
    // layout, starts the clock, starts a new receipt.
    void InitialUpdate();

    // CTrobView.
    void OnUpdate(CTrobView* sender, int hint) override;

    CEanEdit* codeEdit() const { return code_; }
    CDblEdit* quantityEdit() const { return quantity_; }
    bool entered() const { return entered_; }
    bool discountPending() const { return discountPending_; }
    bool initialised() const { return initialised_; }
    const ScaleLayout& scaleLayout() const { return layout_; }

    // The goods code entry on the code field's text, as a confirmed code.
    void EnterCode();
    // The clock's tick.
    void Tick();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnFocusLost(QObject* edit, Qt::FocusReason reason);
    void CodeEntry();
    void QuantityEntry();
    void QuickKeyEntry();
    void Refresh();
    void FocusCode();
    void FocusQuantity();
    void Notify(const QString& text);
    void RunGuarded(const std::function<void()>& entry);

    CTrobDoc& doc_;
    CEanEdit* code_;
    CDblEdit* quantity_;
    QListWidget* found_;
    QLabel* clock_;
    QLabel* register_;
    QLineEdit* total_;
    QLabel* paidCaption_;
    QLineEdit* paid_;
    QLabel* changeCaption_;
    QLineEdit* change_;
    QLabel* numberCaption_;
    QLineEdit* number_;
    CEanEdit* quickKey_;
    QLabel* held_;
    QLabel* state_;
    QTimer* timer_;
    std::unique_ptr<CSpeedKey> speedKey_;
    ScaleLayout layout_{};
    QObject* commandTarget_ = nullptr;
    Clock clockFn_;
    GoodsSearch search_;
    Notice notice_;
    bool initialised_ = false;
    bool entered_ = false;
    bool discountPending_ = false;
    // The code being entered came after the scanner prefix.
    bool prefixed_ = false;
    bool inEntry_ = false;
};
