#pragma once
// The register's one main window: no caption or border, the status bar with
// the user, the accounting link and the fiscal processor, and the accounting
// link's timer. Every 12 s the timer runs one poll of the link; the timer is
// stopped while the poll runs, so polls never overlap and the next one
// starts 12 s after the previous one ended.
#include <QMainWindow>
#include <functional>

#include "register_app/app/MyStatusBar.h"

class QTimer;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kLinkTimerId = 1001;
    static constexpr int kLinkPeriodMs = 12000;
    enum Pane { kUserPane = 0, kLinkPane = 1, kProcessorPane = 2, kPaneCount = 3 };

    explicit CMainFrame(QWidget* parent = nullptr);

    void StartLinkTimer();
    void StopLinkTimer();
    // The timer's handler: a poll of the link for the link timer's id, and
    // nothing for any other id.
    void OnTimer(int id);
    // The poll the link timer runs; the accounting link installs it.
    void SetLinkPoll(std::function<void()> poll) { linkPoll_ = std::move(poll); }
    // The application's command map: commands sent to the frame go there;
    // false for a command it does not handle.
    void SetCommandHandler(std::function<bool(int id)> handler) { commands_ = std::move(handler); }

    bool SetPaneText(int pane, const QString& text, const QColor& colour);
    // 0 connected, 1 suspended, 2 no connection; other values change nothing.
    void SetLinkIndicator(int state);
    // 0 none, 1 virtual, 2 local processor; other values change nothing.
    void SetProcessorIndicator(int processor);

    MyStatusBar& StatusBar() { return *statusBar_; }
    // The running link timer's id, 0 when none runs.
    int LinkTimerId() const { return linkTimerId_; }
    const QTimer& LinkTimer() const { return *linkTimer_; }

protected:
    // Message 0x5FA starts the link timer; commands go to the application.
    bool event(QEvent* event) override;

private:
    MyStatusBar* statusBar_;
    QTimer* linkTimer_;
    int linkTimerId_ = 0;
    std::function<void()> linkPoll_;
    std::function<bool(int id)> commands_;
};
