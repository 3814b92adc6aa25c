#pragma once
// Private window messages as Qt events: the event type is the message number
// itself (all lie in Qt's user range), so a handler reads the same numbers as
// the rest of the system. A message carries wParam, lParam, an optional
// object and the handler's result.
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>

namespace plat {

namespace msg {
constexpr int kProbe = 0x419;            // single-instance probe
constexpr int kApplyPage = 0x42F;        // apply a settings page (wParam: validate)
constexpr int kPageShown = 0x430;        // a settings page is shown
constexpr int kFocusGoodsCode = 0x4C9;
constexpr int kFocusQuantity = 0x4CA;
constexpr int kNewReceipt = 0x4CB;      // to the receipt list: start a new receipt
constexpr int kFocusQuickKey = 0x4CC;
constexpr int kLineDiscount = 0x4CD;
constexpr int kShowOwnerPage = 0x524;    // bring forward the page of a failing control
constexpr int kStartLinkTimer = 0x5FA;
constexpr int kPostedReceipts = 0x802D;
constexpr int kRefund = 0x802E;
constexpr int kProforma = 0x802F;
constexpr int kCopy = 0x8030;
}  // namespace msg

class WindowMessage : public QEvent {
public:
    WindowMessage(int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0, QObject* object = nullptr)
        : QEvent(static_cast<QEvent::Type>(message)), wParam_(wParam), lParam_(lParam), object_(object) {}

    int message() const { return static_cast<int>(type()); }
    std::intptr_t wParam() const { return wParam_; }
    std::intptr_t lParam() const { return lParam_; }
    QObject* object() const { return object_; }
    std::intptr_t result() const { return result_; }
    void setResult(std::intptr_t result) { result_ = result; }

private:
    std::intptr_t wParam_;
    std::intptr_t lParam_;
    QPointer<QObject> object_;
    std::intptr_t result_ = 0;
};

// Reserves every message number with Qt so no other event type takes it.
// Called at start-up (and by the senders below); true when all were free.
bool registerWindowMessages();

// The message in an event, or null (also when it is another message than
// the one asked for, unless message is 0).
WindowMessage* windowMessage(QEvent* event, int message = 0);

// Delivers the message at once and returns the handler's result (0 when
// nobody handled it).
std::intptr_t sendMessage(QObject* target, int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0,
                          QObject* object = nullptr);
// Queues the message for the target's event loop.
void postMessage(QObject* target, int message, std::intptr_t wParam = 0, std::intptr_t lParam = 0,
                 QObject* object = nullptr);
// Delivers what is queued (for the target, or for everyone).
void sendPostedMessages(QObject* target = nullptr);

// A command (menu or accelerator id) sent to a target. It starts ignored;
// a handler that acts on it accepts it.
class CommandEvent : public QEvent {
public:
    explicit CommandEvent(int id);
    static QEvent::Type eventType();
    int id() const { return id_; }

private:
    int id_;
};

// True when the target accepted the command.
bool sendCommand(QObject* target, int id);
CommandEvent* commandEvent(QEvent* event);

}  // namespace plat
