#pragma once
// The receipt window: a vertical splitter with the receipt list above the
// entry form. After a finished receipt (the panes tell) any key but F9 and
// P starts a new one; the register menu's posted commands go to the list.
#include <QSplitter>

class QKeyEvent;
#include <functional>
#include <memory>

class ReceiptPanes {
public:
    virtual ~ReceiptPanes() = default;
    virtual QWidget* ListView() = 0;
    virtual QWidget* Form() = 0;
    // Whether the receipt on screen is finished.
    virtual bool ReceiptFinished() const = 0;
    // A new, empty receipt (message 0x4CB to the list).
    virtual void StartNewReceipt() = 0;
    // The register menu's posted commands 0x802D..0x8030.
    virtual void RunPostedCommand(int message) = 0;
};

class CTrobChildFrame : public QSplitter {
    Q_OBJECT
public:
    static constexpr int kListHeight = 360;

    // Takes the panes' widgets into the splitter; the panes object stays the caller's.
    explicit CTrobChildFrame(ReceiptPanes& panes, QWidget* parent = nullptr);

    // A key pressed in the window: after a finished receipt any key but F9
    // and P starts a new one before the key goes on. The new receipt's
    // posted focus steps reach the form first, or they would select the
    // scanner's first digit away.
    void NoteKeyPress(const QKeyEvent& key);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ReceiptPanes& panes_;
};

// Stand-in panes until the receipt list and the entry form are wired: a
// read-only list and an empty form, so the window can be shown and tested.
std::unique_ptr<ReceiptPanes> MakePlaceholderPanes();
