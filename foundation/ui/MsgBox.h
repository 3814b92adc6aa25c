#pragma once
// The system's message box on Qt: Serbian captions, copy to the clipboard
// with Ctrl+C, a time-out with a countdown on the default button, buttons
// disabled for a while, more button sets and a "do not ask again" check box.
// The style bits and answers are those of platform/sys/msgbox.h.
#include <QDialog>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/msgbox.h"

class QCheckBox;
class QPushButton;
class QTimer;

// Layout options of MsgBoxParams.
constexpr std::uint32_t MBX_RIGHTBUTTONS = 1;
constexpr std::uint32_t MBX_TWOTONE = 2;
constexpr std::uint32_t MBX_NARROW = 4;

struct MsgBoxParams {
    std::uint32_t helpContext = 0;
    std::int32_t timeout = 0;       // seconds; 1000 and more count as 10
    std::int32_t disabledTime = 0;  // seconds; 1000 and more count as 10
    std::int32_t x = 0, y = 0;      // both 0: centred over the owner
    std::uint32_t options = MBX_NARROW;
    void* iconModule = nullptr;     // not used on this platform
    std::uint32_t iconId = 0;       // a Qt resource ":/icons/<id>"
    char16_t iconName[260] = {};    // an icon file or resource path
    std::uint32_t reserved[2] = {};
    std::int32_t textColor = -1;        // 0x00BBGGRR; -1 = the palette's
    std::int32_t backgroundColor = -1;
};

// Shows the box and returns the id of the button that ended it (with the
// check box's bit added when it was checked). The owner defaults to the
// active modal widget or window; the caption to "Vesbo". A system-modal error
// box goes to the plain box of the presenter instead.
int MsgBoxEx(QWidget* owner, const std::u16string& text, const char16_t* caption, unsigned type,
             const MsgBoxParams* params);

// The framework's standard box: the same box, titled "Vesbo" as well.
int StandardMessageBox(const std::u16string& text, unsigned type);

class MsgBoxDialog : public QDialog {
    Q_OBJECT
public:
    MsgBoxDialog(QWidget* owner, const QString& text, const QString& caption, unsigned type,
                 const MsgBoxParams& params);

    // 0 until a button (or Escape) ended the box.
    int answer() const { return answer_; }
    // One second of the time-out and the disabled time.
    void tick();
    QPushButton* button(int id) const;
    QCheckBox* checkBox() const { return checkBox_; }
    // What Ctrl+C puts on the clipboard.
    QString clipboardText() const;
    bool countingDown() const { return timeoutLeft_ >= 0; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QString& text, const MsgBoxParams& params);
    void onButton(int id);
    bool handleKey(QKeyEvent& key);
    void stopCountdown();
    void finish(int id);
    QPushButton* defaultButton() const;
    void moveAmongButtons(bool forward);

    unsigned type_;
    QString caption_;
    std::uint32_t helpContext_;
    std::vector<std::pair<QPushButton*, int>> buttons_;
    std::vector<QString> captions_;
    int defaultIndex_ = 0;
    QCheckBox* checkBox_ = nullptr;
    QTimer* timer_ = nullptr;
    int timeoutLeft_ = -1;
    int disabledLeft_ = 0;
    int answer_ = 0;
};
