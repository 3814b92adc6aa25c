// An error balloon over a dialog on a bare X server (Xvfb, no compositing
// manager), read back from the screen: every pixel the balloon does not
// paint keeps the dialog's colour, and none turns black. The balloon's text
// and border get a colour of their own, so black can only be a pixel the
// balloon left unpainted. Exit 0 when the dialog stays readable, 1 when not;
// the screen is kept as balloon-on-x.png in the working folder.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <cstdio>

#include "foundation/ui/Balloon.h"

namespace {

void Wait(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

QImage Screen() { return QApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "needs an X server, runs on %s\n", qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::ToolTipText, QColor(0, 0, 160));
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::Window, QColor(200, 200, 200));
    QApplication::setPalette(palette);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* field = new QLineEdit(&dialog);
    layout->addWidget(field);
    layout->addStretch();
    dialog.setGeometry(100, 100, 420, 320);
    dialog.show();
    Wait(700);
    const QImage before = Screen();

    ShowBalloonMsg(QStringLiteral("Greška"), QStringLiteral("Količina mora biti veća od nule."), field, 0);
    Wait(700);
    const auto balloons = CBalloonMsgWnd::openBalloons();
    if (balloons.size() != 1) {
        std::fprintf(stderr, "%lld balloons are up, not one\n", static_cast<long long>(balloons.size()));
        return 1;
    }
    const QRect area = balloons.front()->frameGeometry().intersected(before.rect());
    const QImage after = Screen();
    int blackened = 0, painted = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb now = after.pixel(x, y);
            if (now != before.pixel(x, y))
                ++painted;
            if (qRed(now) == 0 && qGreen(now) == 0 && qBlue(now) == 0 && before.pixel(x, y) != now)
                ++blackened;
        }
    std::printf("balloon %dx%d at %d,%d: %d pixels painted, %d turned black\n", area.width(), area.height(),
                area.x(), area.y(), painted, blackened);
    after.save(QStringLiteral("balloon-on-x.png"));  // kept in the run's folder
    if (painted == 0) {
        std::fprintf(stderr, "the balloon is not on the screen\n");
        return 1;
    }
    if (blackened > 0) {
        std::fprintf(stderr, "the dialog under the balloon turned black (balloon-on-x.png)\n");
        return 1;
    }
    return 0;
}
