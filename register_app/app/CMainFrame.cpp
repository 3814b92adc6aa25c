/*
 * Builds the status bar and the link timer, then reacts to what Qt's event loop delivers: timer
 * ticks go to OnTimer, window messages and commands to event. linkTimerId_ mirrors whether the
 * timer is running and is what OnTimer is given, so it must change together with the timer. The
 * indicator setters turn a state number into a pane's text and colour.
 */
#include "register_app/app/CMainFrame.h"

#include <QTimer>
#include <exception>

#include "platform/qt/SingleInstance.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"

namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
const QColor kGreen(30, 150, 0);
const QColor kBlue(0, 0, 255);

struct Indicator {
    const char* text;
    QColor colour;
};

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Trob"));
    statusBar_ = new MyStatusBar(this);
    statusBar_->Create(this);
    statusBar_->SetIndicators(kPaneCount);

    // Set up but not started; the frame owns it as its Qt parent.
    linkTimer_ = new QTimer(this);
    linkTimer_->setInterval(kLinkPeriodMs);
    // The id is read when the tick is handled, so a tick after StopLinkTimer passes 0 and is
    // ignored.
    connect(linkTimer_, &QTimer::timeout, this, [this] { OnTimer(linkTimerId_); });
}

void CMainFrame::StartLinkTimer() {
    linkTimer_->start();
    linkTimerId_ = kLinkTimerId;
}

void CMainFrame::StopLinkTimer() {
    linkTimer_->stop();
    linkTimerId_ = 0;
}

void CMainFrame::OnTimer(int id) {
    if (id != kLinkTimerId)
        return;
    StopLinkTimer();
    // Nothing may cross the event loop, and the link must go on being
    // polled after a failed poll.
    try {
        if (linkPoll_)
            linkPoll_();
    } catch (const std::exception& e) {
        sys::reportError(sys::fromUtf8(e.what()));
    } catch (...) {
        sys::reportError(u"Neočekivana greška pri vezi sa knjigovodstvom.");
    }
    // Reached after a failed poll too, since both handlers above fall through; the full interval
    // starts again here.
    StartLinkTimer();
}

bool CMainFrame::SetPaneText(int pane, const QString& text, const QColor& colour) {
    return statusBar_->SetPaneText(pane, text, colour, true);
}

void CMainFrame::SetLinkIndicator(int state) {
    // The state is the index into this table, so the order of entries must follow the state
    // numbers.
    static const Indicator indicators[] = {{"VESBO", kBlack}, {"SUSP", kRed}, {"NO CONN", kRed}};
    if (state < 0 || state > 2)
        return;
    SetPaneText(kLinkPane, QString::fromLatin1(indicators[state].text), indicators[state].colour);
}

void CMainFrame::SetProcessorIndicator(int processor) {
    static const Indicator indicators[] = {{"NO PFR", kRed}, {"VPFR", kGreen}, {"LPFR", kBlue}};
    if (processor < 0 || processor > 2)
        return;
    SetPaneText(kProcessorPane, QString::fromLatin1(indicators[processor].text), indicators[processor].colour);
}

bool CMainFrame::event(QEvent* event) {
    if (plat::windowMessage(event, plat::msg::kStartLinkTimer)) {
        StartLinkTimer();
        return true;
    }
    if (auto* probe = plat::windowMessage(event, plat::msg::kProbe)) {
        // The answer goes back to the sender in the message's result.
        probe->setResult(plat::kSingleInstanceAnswer);
        return true;
    }
    // Without an installed handler, or when it returns false, the command is not accepted here and
    // falls through to QMainWindow.
    if (event->type() == plat::CommandEvent::eventType() && commands_) {
        auto* command = static_cast<plat::CommandEvent*>(event);
        if (commands_(command->id())) {
            command->accept();
            return true;
        }
    }
    return QMainWindow::event(event);
}
