/*
 * Carries numbered messages and commands between objects as Qt events. A sent message is handled
 * before the call returns and brings back the handler's result; a posted one waits in the queue
 * and its result reaches nobody. Both senders reserve the message numbers first, while commands
 * share one event type taken on first use.
 */
#include "platform/qt/WindowMessage.h"

#include <QCoreApplication>

namespace plat {

bool registerWindowMessages() {
    static const bool allFree = [] {
        static const int numbers[] = {msg::kProbe, msg::kApplyPage, msg::kPageShown, msg::kFocusGoodsCode,
                                      msg::kFocusQuantity, msg::kNewReceipt, msg::kFocusQuickKey,
                                      msg::kLineDiscount, msg::kShowOwnerPage, msg::kStartLinkTimer,
                                      msg::kPostedReceipts, msg::kRefund, msg::kProforma, msg::kCopy};
        bool ok = true;
        // The call stands before "&& ok" so that the remaining numbers are still reserved after
        // one is refused.
        for (int n : numbers)
            ok = QEvent::registerEventType(n) == n && ok;
        return ok;
    }();
    return allFree;
}

WindowMessage* windowMessage(QEvent* event, int message) {
    auto* m = dynamic_cast<WindowMessage*>(event);
    if (m && message != 0 && m->message() != message) return nullptr;
    return m;
}

std::intptr_t sendMessage(QObject* target, int message, std::intptr_t wParam, std::intptr_t lParam,
                          QObject* object) {
    registerWindowMessages();
    if (!target) return 0;
    WindowMessage m(message, wParam, lParam, object);
    QCoreApplication::sendEvent(target, &m);
    return m.result();
}

void postMessage(QObject* target, int message, std::intptr_t wParam, std::intptr_t lParam, QObject* object) {
    registerWindowMessages();
    // Qt takes ownership of a posted event and deletes it, so it must come from the heap.
    if (target) QCoreApplication::postEvent(target, new WindowMessage(message, wParam, lParam, object));
}

void sendPostedMessages(QObject* target) { QCoreApplication::sendPostedEvents(target, 0); }

// Qt events start accepted; without this, sendCommand would return true for a command nobody
// handled.
CommandEvent::CommandEvent(int id) : QEvent(eventType()), id_(id) { setAccepted(false); }

QEvent::Type CommandEvent::eventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool sendCommand(QObject* target, int id) {
    if (!target) return false;
    CommandEvent e(id);
    QCoreApplication::sendEvent(target, &e);
    return e.isAccepted();
}

// The registered type belongs to CommandEvent alone, so the static cast holds; the event must not
// be null.
CommandEvent* commandEvent(QEvent* event) {
    return event->type() == CommandEvent::eventType() ? static_cast<CommandEvent*>(event) : nullptr;
}

}  // namespace plat
