#include "platform/qt/DesktopStandIn.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace plat {

void showOnWholeScreen(QWidget* window) {
    if (QScreen* screen = window->screen())
        window->setGeometry(screen->geometry());
    window->showFullScreen();
}

DesktopStandIn::DesktopStandIn(QWidget* mainWindow, QObject* parent) : QObject(parent), main_(mainWindow) {
    qApp->installEventFilter(this);
}

DesktopStandIn::~DesktopStandIn() { qApp->removeEventFilter(this); }

namespace {

bool IsDialog(const QWidget* w) { return w->isWindow() && w->windowType() == Qt::Dialog; }

}  // namespace

bool DesktopStandIn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        // Whatever Qt counted active then: on a bare server the focus goes
        // to the root window with the dialog, and Qt may have counted the
        // window below, or none, active all along.
        if (IsDialog(window) && !pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] { ActivateBelow(); });
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F4 && key->modifiers() == Qt::AltModifier && !key->isAutoRepeat()) {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            else if (main_)
                main_->close();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DesktopStandIn::ActivateBelow() {
    pending_ = false;
    QWidget* below = QApplication::activeModalWidget();
    if (!below)
        below = main_;
    // Even when Qt already counts it active: the server's focus may have
    // gone to the root window with the dialog.
    // Asked of the window itself: QWidget::activateWindow asks nothing while
    // Qt still counts the closed dialog, a transient of it, as focused.
    if (below && below->isVisible() && below->windowHandle())
        below->windowHandle()->requestActivate();
}

}  // namespace plat
