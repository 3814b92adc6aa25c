/*
 * Shows a short message in a small tooltip window that closes by itself. The Show functions
 * resolve the texts and a point, then StartBalloonThread creates and shows the window. Its
 * constructor starts a timer and lays the window out, and each tick decides whether to close it.
 * Painting and the window mask both rely on the rectangles set by layOut, so that must run first.
 * ShowBalloonOrMessageBox falls back to a message box when no balloon can be placed or tips are
 * off.
 */
#include "foundation/ui/Balloon.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>

#include "foundation/ui/Strings.h"
#include "platform/sys/msgbox.h"

namespace {

// Read by each balloon at its tick. StartBalloonThread lowers it first, so a new balloon is not
// closed by an earlier request.
bool closeAll = false;
constexpr int kPad = 8;
constexpr int kStem = 12;
constexpr int kIconSize = 16;

QList<QPointer<CBalloonMsgWnd>>& balloons() {
    static QList<QPointer<CBalloonMsgWnd>> list;
    return list;
}

QString res(unsigned id) { return QString::fromStdU16String(LoadResString(id)); }

QPoint centreOf(QWidget* w) { return w->mapToGlobal(w->rect().center()); }

}  // namespace

CBalloonMsgWnd::CBalloonMsgWnd(const QString& title, const QString& text, std::optional<QPoint> point, int icon)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      title_(title), text_(text), icon_(icon), point_(point) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &CBalloonMsgWnd::tick);
    timer->start(BalloonTimerMs);
    layOut();
    balloons().append(this);
}

CBalloonMsgWnd::~CBalloonMsgWnd() { balloons().removeAll(this); }

GuiInfo CBalloonMsgWnd::GetOwnerGuiInfo() {
    GuiInfo g;
    g.focus = QApplication::focusWidget();
    g.active = QApplication::activeWindow();
    g.mouseGrabber = QWidget::mouseGrabber();
    g.keyboardGrabber = QWidget::keyboardGrabber();
    g.popup = QApplication::activePopupWidget();
    g.modal = QApplication::activeModalWidget();
    return g;
}

void CBalloonMsgWnd::tick() {
    if (closeRequested_ || closeAll) {
        close();
        return;
    }
    if (!isVisible()) return;
    ++ticks_;
    // Zero means no time limit. Only visible ticks are counted: at 200 ms a tick, a limit of 5000
    // ms would end at tick 25.
    if (BalloonTimeoutMs != 0 && ticks_ * BalloonTimerMs >= BalloonTimeoutMs) {
        close();
        return;
    }
    // The state is taken at the first tick, when the code that showed the
    // balloon (a failing check focusing its control) has finished.
    GuiInfo now = GetOwnerGuiInfo();
    // The snapshot is retaken at each tick until one has a focus widget; until then a change of
    // window or focus does not close the balloon.
    if (!saved_ || !savedWithFocus_) {
        saved_ = now;
        savedWithFocus_ = now.focus != nullptr;
        return;
    }
    // A saved focus widget that has been destroyed counts as a move.
    if (!saved_->focus || !(now == *saved_)) close();
}

QList<CBalloonMsgWnd*> CBalloonMsgWnd::openBalloons() {
    QList<CBalloonMsgWnd*> out;
    for (const auto& b : balloons())
        if (b && b->isVisible()) out.append(b);
    return out;
}

void CBalloonMsgWnd::layOut() {
    QFont bold = font();
    bold.setBold(true);
    QFontMetrics fb(bold), fm(font());
    QRect titleNeed = fb.boundingRect(QRect(0, 0, BalloonMaxWidth, 1000), Qt::TextSingleLine, title_);
    QRect textNeed = fm.boundingRect(QRect(0, 0, BalloonMaxWidth, 10000), Qt::TextWordWrap, text_);
    int iconW = icon_ ? kIconSize + 6 : 0;
    int headH = std::max(icon_ ? kIconSize : 0, title_.isEmpty() ? 0 : titleNeed.height());
    // With an icon, a 100 by 15 title and a 150 by 30 text, w = max(22 + 100, 150) + 16 = 166 and
    // h = 16 + 4 + 30 + 16 = 66.
    int w = std::max(iconW + titleNeed.width(), textNeed.width()) + 2 * kPad;
    int h = headH + (headH ? 4 : 0) + textNeed.height() + 2 * kPad;
    int stem = point_ ? kStem : 0;
    QPoint at = point_ ? *point_ : QCursor::pos();
    QRect screen = QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                                 : QRect(0, 0, 1024, 768);
    // The balloon hangs below the point if it fits, else it goes above. With h 66, a point at y
    // 700 and a screen bottom of 767, 778 is too low, so the top lands at 622.
    stemUp_ = !point_ || at.y() + stem + h <= screen.bottom();
    body_ = QRect(0, stemUp_ ? stem : 0, w, h);
    iconRect_ = QRect(kPad, body_.top() + kPad, icon_ ? kIconSize : 0, icon_ ? kIconSize : 0);
    titleRect_ = QRect(kPad + iconW, body_.top() + kPad, titleNeed.width() + 1, headH);
    textRect_ = QRect(kPad, body_.top() + kPad + headH + (headH ? 4 : 0), textNeed.width() + 1, textNeed.height());
    resize(w + 1, h + stem + 1);
    // The stem's tip sits on the point, a little in from the left edge.
    int left = at.x() - std::min(2 * kStem, w / 2);
    // The inner max keeps the upper bound from falling below the lower one when the balloon is
    // wider than the screen; std::clamp needs them in order.
    left = std::clamp(left, screen.left(), std::max(screen.left(), screen.right() - w));
    // The move comes before outline(), which maps the point through the window's position to find
    // the stem's tip.
    move(left, stemUp_ ? at.y() : at.y() - h - stem);
    // The window takes the balloon's shape by a mask, not by a translucent
    // background: without a compositing manager (a kiosk, a bare X server)
    // the transparent pixels of a translucent window show black.
    // The mask takes the border's whole pen, not only what it encloses.
    QPainterPathStroker pen;
    pen.setWidth(1.5);
    const QPainterPath painted = outline().united(pen.createStroke(outline()));
    setMask(QRegion(painted.toFillPolygon().toPolygon(), Qt::WindingFill));
}

QPainterPath CBalloonMsgWnd::outline() const {
    QPainterPath path;
    path.addRoundedRect(QRectF(body_).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    if (point_) {
        QPoint tip = mapFromGlobal(*point_);
        int base = stemUp_ ? body_.top() + 1 : body_.bottom() - 1;
        // The base stays at least 8 pixels from the body's sides, clear of the rounded corners.
        // For a body 166 wide and a tip at x 24 it runs from 26 to 38.
        int x0 = std::clamp(tip.x() + 2, body_.left() + 8, body_.right() - kStem - 8);
        QPainterPath stem;
        stem.moveTo(tip);
        stem.lineTo(x0, base);
        stem.lineTo(x0 + kStem, base);
        stem.closeSubpath();
        path = path.united(stem);
    }
    return path;
}

void CBalloonMsgWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(palette().color(QPalette::ToolTipText));
    p.setBrush(palette().color(QPalette::ToolTipBase));
    p.drawPath(outline());
    if (icon_) {
        static const QStyle::StandardPixmap kinds[] = {QStyle::SP_MessageBoxInformation,
                                                       QStyle::SP_MessageBoxWarning,
                                                       QStyle::SP_MessageBoxCritical};
        style()->standardIcon(kinds[std::clamp(icon_, 1, 3) - 1]).paint(&p, iconRect_);
    }
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.drawText(titleRect_, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title_);
    p.setFont(font());
    p.drawText(textRect_, Qt::TextWordWrap, text_);
}

void CBalloonMsgWnd::mousePressEvent(QMouseEvent*) { close(); }

void CBalloonMsgWnd::closeEvent(QCloseEvent* event) {
    // Leaves the list now, because Qt deletes a closed window later; the destructor covers a
    // balloon destroyed without closing.
    balloons().removeAll(this);
    QWidget::closeEvent(event);
}

void BalloonCloseAll() { closeAll = true; }

// No thread is created: the balloon runs on the caller's event loop, so call this from the GUI
// thread. The balloon deletes itself once closed, so the returned pointer must not be used after
// that.
CBalloonMsgWnd* StartBalloonThread(const QString& title, const QString& text, std::optional<QPoint> point,
                                   int icon) {
    closeAll = false;
    auto* balloon = new CBalloonMsgWnd(title, text, point, icon);
    balloon->show();
    return balloon;
}

void ShowBalloonMsg(const QString& title, const QString& text, QWidget* window, int icon) {
    std::optional<QPoint> point;
    if (window) point = centreOf(window);
    StartBalloonThread(title, text, point, icon);
}

void ShowBalloonMsgFor(unsigned titleId, const QString& text, QWidget* window, int icon) {
    ShowBalloonMsg(res(titleId), text, window, icon);
}

void ShowBalloonMsgForIds(unsigned titleId, unsigned textId, QWidget* window, int icon) {
    ShowBalloonMsg(res(titleId), res(textId), window, icon);
}

void ShowBalloonMsgAtIds(unsigned titleId, unsigned textId, QPoint point, int icon) {
    StartBalloonThread(res(titleId), res(textId), point, icon);
}

int BalloonIconForStyle(unsigned style) {
    if (style & MB_ICONINFORMATION) return BalloonIconInfo;
    // The warning style shares a bit with the error style, so it is compared whole and tested
    // first; a plain bit test would take an error for a warning.
    if ((style & MB_ICONWARNING) == MB_ICONWARNING) return BalloonIconWarning;
    if (style & MB_ICONERROR) return BalloonIconError;
    return 0;
}

void ShowBalloonOrMessageBox(unsigned style, const QString& title, const QString& text, QWidget* window) {
    if (IsBalloonTipsEnabled()) {
        int icon = BalloonIconForStyle(style);
        if (window) {
            ShowBalloonMsg(title, text, window, icon);
            return;
        }
        if (QWidget* owner = QApplication::activeWindow()) {
            StartBalloonThread(title, text, centreOf(owner), icon);
            return;
        }
    }
    // Reached with tips off, or with neither a window given nor one active; the title is not
    // passed on.
    MsgBox(text.toStdU16String(), style);
}

void ShowBalloonOrMessageBoxIds(unsigned style, unsigned titleId, unsigned textId, QWidget* window) {
    ShowBalloonOrMessageBox(style, res(titleId), res(textId), window);
}

bool IsBalloonTipsEnabled() {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Microsoft"),
                       QStringLiteral("Windows"));
    // No settings file or an empty group counts as tips off, but a group that lacks just this name
    // counts as on.
    if (!QFileInfo::exists(settings.fileName())) return false;
    settings.beginGroup(QStringLiteral("CurrentVersion/Explorer/Advanced"));
    if (settings.childKeys().isEmpty() && settings.childGroups().isEmpty()) return false;
    const QString name = QStringLiteral("EnableBalloonTips");
    if (!settings.contains(name)) return true;
    bool number = false;
    // Base 0 also accepts hex, so 0x0 means off. Text that is no number, or one beyond 32 bits
    // signed or unsigned, counts as on.
    qlonglong value = settings.value(name).toString().trimmed().toLongLong(&number, 0);
    if (!number || value < INT32_MIN || value > UINT32_MAX) return true;
    return value != 0;
}
