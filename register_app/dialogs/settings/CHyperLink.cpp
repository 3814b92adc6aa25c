/*
 * Turns an existing label into a link by filtering its events. Attach finds the label and hangs a
 * CHyperLink on it; the filter then tracks hover and focus, and a click or Space leads to Open.
 * Each change of state ends in Paint, which derives the whole look from the flags and the label's
 * focus.
 */
#include "register_app/dialogs/settings/CHyperLink.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QUrl>

#include "platform/qt/ControlId.h"

bool CHyperLink::Attach(QWidget* parent, int controlId, const QString& address, Opener opener) {
    auto* label = plat::findControlAs<QLabel>(parent, controlId);
    if (!label)
        return false;
    // The label becomes the QObject parent and deletes the link with itself, so no pointer is kept
    // here. Of finds the link again as the label's child.
    new CHyperLink(label, address, std::move(opener));
    return true;
}

CHyperLink* CHyperLink::Of(const QLabel* label) { return label ? label->findChild<CHyperLink*>() : nullptr; }

CHyperLink::CHyperLink(QLabel* label, const QString& address, Opener opener)
    : QObject(label), label_(label), address_(address), opener_(std::move(opener)) {
    // A plain label takes no focus by default, and without focus it would get no Space key.
    label_->setFocusPolicy(Qt::StrongFocus);
    label_->setAttribute(Qt::WA_Hover);
    label_->installEventFilter(this);
    Paint();
}

void CHyperLink::Paint() {
    QPalette palette = label_->palette();
    palette.setColor(QPalette::WindowText, QColor(visited_ ? kVisitedColour : kLinkColour));
    label_->setPalette(palette);
    QFont font = label_->font();
    font.setUnderline(hover_);
    label_->setFont(font);
    label_->setCursor(hover_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    label_->setFrameStyle(label_->hasFocus() ? QFrame::Box | QFrame::Plain : QFrame::NoFrame);
}

void CHyperLink::Open() {
    if (address_.isEmpty())
        return;
    if (opener_)
        opener_(QUrl(address_));
    // The link counts as visited even when no opener was given; only an empty address leaves it
    // unchanged.
    visited_ = true;
    Paint();
}

bool CHyperLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched != label_)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
    case QEvent::HoverEnter:
        hover_ = true;
        Paint();
        break;
    case QEvent::Leave:
    case QEvent::HoverLeave:
        hover_ = false;
        Paint();
        break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        Paint();
        break;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Open();
            return true;
        }
        break;
    case QEvent::KeyPress:
        // The press is consumed so that Space does not travel on to the parent; the release does
        // the opening.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)
            return true;
        break;
    case QEvent::KeyRelease:
        // A held key produces repeated releases, and skipping those opens the address once per key
        // stroke.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
            Open();
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
