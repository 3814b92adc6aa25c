#pragma once
// Balloon messages: a short notice with a title and an icon in a balloon
// that points at a control, closing by itself after ten seconds or as soon
// as the user moves on (focus, active window, a grab, a popup, a modal box).
// Each balloon is a tool-tip window on the GUI thread that never takes the
// focus, so the dialog that showed it keeps working.
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

constexpr int BalloonTimeoutMs = 10000;
constexpr int BalloonMaxWidth = 250;
constexpr int BalloonTimerMs = 30;

// Icons: 0 none, 1 information, 2 warning, 3 error.
constexpr int BalloonIconInfo = 1;
constexpr int BalloonIconWarning = 2;
constexpr int BalloonIconError = 3;

// The asking side's user-interface state; a balloon closes when it changes.
struct GuiInfo {
    QPointer<QWidget> focus, active, mouseGrabber, keyboardGrabber, popup, modal;
    bool operator==(const GuiInfo& o) const {
        return focus == o.focus && active == o.active && mouseGrabber == o.mouseGrabber &&
               keyboardGrabber == o.keyboardGrabber && popup == o.popup && modal == o.modal;
    }
};

class CBalloonMsgWnd : public QWidget {
    Q_OBJECT
public:
    CBalloonMsgWnd(const QString& title, const QString& text, std::optional<QPoint> point, int icon);
    ~CBalloonMsgWnd() override;

    void RequestClose() { closeRequested_ = true; }
    static GuiInfo GetOwnerGuiInfo();
    // One period of the balloon's timer.
    void tick();

    const QString& title() const { return title_; }
    const QString& text() const { return text_; }
    int icon() const { return icon_; }
    std::optional<QPoint> anchor() const { return point_; }
    int ticks() const { return ticks_; }
    // The balloons that are up, oldest first.
    static QList<CBalloonMsgWnd*> openBalloons();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void layOut();
    // The rounded body and the stem to the point, in the window's coordinates.
    QPainterPath outline() const;

    QString title_;
    QString text_;
    int icon_;
    std::optional<QPoint> point_;
    int ticks_ = 0;
    bool closeRequested_ = false;
    std::optional<GuiInfo> saved_;
    bool savedWithFocus_ = false;
    QRect body_;
    bool stemUp_ = true;
    QRect titleRect_, textRect_, iconRect_;
};

// Ends every balloon at its next tick; each new balloon clears the request.
void BalloonCloseAll();

void ShowBalloonMsgFor(unsigned titleId, const QString& text, QWidget* window, int icon);
// Points at the centre of the window; no window: at the mouse, without a stem.
void ShowBalloonMsg(const QString& title, const QString& text, QWidget* window, int icon);
CBalloonMsgWnd* StartBalloonThread(const QString& title, const QString& text, std::optional<QPoint> point,
                                   int icon);
// A balloon when balloon tips are on and there is a window (the given one or
// the active window), else MsgBox with the text and the style bits.
void ShowBalloonOrMessageBox(unsigned style, const QString& title, const QString& text, QWidget* window);
void ShowBalloonOrMessageBoxIds(unsigned style, unsigned titleId, unsigned textId, QWidget* window);
void ShowBalloonMsgForIds(unsigned titleId, unsigned textId, QWidget* window, int icon);
void ShowBalloonMsgAtIds(unsigned titleId, unsigned textId, QPoint point, int icon);
// The desktop's "EnableBalloonTips" (INI "Microsoft"/"Windows", group
// "CurrentVersion/Explorer/Advanced"): false without the file or group, true
// when the value is missing or no number, else whether it is nonzero.
bool IsBalloonTipsEnabled();
// The balloon icon for message-box style bits (0x40 → 1, 0x30 → 2, 0x10 → 3).
int BalloonIconForStyle(unsigned style);
