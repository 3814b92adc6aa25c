#pragma once
// What the platform's window manager does for the register, done by the
// program itself so that it holds on a bare X server (a kiosk, Xvfb) too:
// the main window covers the whole screen, a closed dialog hands the
// keyboard back to the window below it (the modal dialog under it, else the
// main window), and Alt+F4 closes the active dialog or the main window.
// Under a window manager these only repeat what it does anyway (a dialog
// closes on the user's key, so the register then holds the keyboard).
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace plat {

// Full screen, with the screen's geometry set first: without a window
// manager nobody acts on the full-screen request.
void showOnWholeScreen(QWidget* window);

class DesktopStandIn : public QObject {
    Q_OBJECT
public:
    // Watches every window of the application; the main window must outlive
    // this object or be deleted through Qt.
    explicit DesktopStandIn(QWidget* mainWindow, QObject* parent = nullptr);
    ~DesktopStandIn() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ActivateBelow();

    QPointer<QWidget> main_;
    bool pending_ = false;
};

}  // namespace plat
