/*
 * Turns key presses into commands through one event filter on the application and a map from
 * holder widget to its scopes. The filter walks from the focused widget up to its window; tryScope
 * runs a scope's hook and then has translateAccelerator look the key up in the scope's tables. A
 * match ends the walk and consumes the key; without one the key goes on to the widget as usual.
 */
#include "platform/qt/Accelerators.h"

#include <QApplication>
#include <QHash>
#include <QWidget>

#include "platform/qt/WindowMessage.h"

namespace plat {
namespace {

using namespace accel;

constexpr Accel kTable128[] = {
    {Qt::Key_C, kCtrl, kCopy},       {Qt::Key_Insert, kCtrl, kCopy},
    {Qt::Key_X, kCtrl, kCut},        {Qt::Key_Delete, kShift, kCut},
    {Qt::Key_V, kCtrl, kPaste},      {Qt::Key_Insert, kShift, kPaste},
    {Qt::Key_Z, kCtrl, kUndo},       {Qt::Key_Backspace, kAlt, kUndo},
};
constexpr Accel kTable136[] = {{Qt::Key_Return, 0, kOk}};
constexpr Accel kTable160[] = {
    {Qt::Key_Delete, kCtrl, kDeleteAllLines}, {Qt::Key_Delete, 0, kDeleteLine},
    {Qt::Key_Space, 0, kGoodsCode},           {Qt::Key_S, 0, kGoodsSearch},
    {Qt::Key_L, 0, kLogin},                   {Qt::Key_D, 0, kPostedReceipts},
    {Qt::Key_F9, 0, kPay},                    {Qt::Key_K, 0, kCardDeposit},
    {Qt::Key_Q, 0, kLastLine},                {Qt::Key_R, 0, kDiscount},
    {Qt::Key_P, 0, kRegisterMenu},            {Qt::Key_O, kCtrl, kResendLast},
    {Qt::Key_Tab, kShift, kBacktab},          {Qt::Key_T, 0, kQuickKey},
    {Qt::Key_Tab, 0, kListMode},              {Qt::Key_Y, 0, kHoldReceipt},
    {Qt::Key_Z, 0, kHoldReceipt},
};
constexpr Accel kTable163[] = {{Qt::Key_Down, 0, kNextField}, {Qt::Key_Up, 0, kPrevField}};
constexpr Accel kTable180[] = {{Qt::Key_K, 0, kCardSection}};

class AcceleratorFilter : public QObject {
public:
    // Created on first use, which needs a living QApplication, and never deleted.
    static AcceleratorFilter& instance() {
        static auto* filter = [] {
            auto* f = new AcceleratorFilter;
            qApp->installEventFilter(f);
            return f;
        }();
        return *filter;
    }

    void attach(QWidget* holder, AcceleratorScope scope) {
        // The pointer serves only as a map key. Dropping the entry on destruction keeps a later
        // widget at the same address from inheriting these scopes.
        if (!scopes_.contains(holder))
            connect(holder, &QObject::destroyed, this, [this, holder] { scopes_.remove(holder); });
        scopes_[holder].push_back(std::move(scope));
    }
    void detach(QWidget* holder) { scopes_.remove(holder); }

protected:
    bool eventFilter(QObject* obj, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !obj->isWidgetType()) return false;
        auto* receiver = static_cast<QWidget*>(obj);
        // Keys arrive at the window's focus widget (or the window); an
        // unconsumed one is offered again to each parent on its way up and
        // was tried for all of them the first time.
        QWidget* first = receiver->window()->focusWidget();
        if (receiver != (first ? first : receiver->window())) return false;
        auto& key = static_cast<QKeyEvent&>(*event);
        for (QWidget* w = receiver; w; w = w->parentWidget()) {
            auto found = scopes_.find(w);
            if (found != scopes_.end()) {
                // Copy: a command may attach or detach scopes.
                auto list = found.value();
                for (auto s = list.rbegin(); s != list.rend(); ++s)
                    if (tryScope(*s, key)) return true;
            }
            // The window's own scopes have been tried by now; stopping here keeps a dialog's keys
            // from reaching the scopes of its parent window.
            if (w->isWindow()) break;
        }
        return false;
    }

private:
    static bool tryScope(const AcceleratorScope& scope, QKeyEvent& key) {
        if (scope.hook && scope.hook(key)) return true;
        for (auto table : scope.tables) {
            // 0 means no match, so no table entry may carry command 0. After a match the key is
            // consumed whatever onCommand returns.
            if (int command = translateAccelerator(table, key)) {
                if (scope.onCommand)
                    scope.onCommand(command);
                else
                    sendCommand(scope.target, command);
                return true;
            }
        }
        return false;
    }

    QHash<QWidget*, std::vector<AcceleratorScope>> scopes_;
};

}  // namespace

// The spans view constants that last for the whole run, so a scope may keep them.
std::span<const Accel> acceleratorTable(int id) {
    switch (id) {
    case kEditTable: return kTable128;
    case kOkTable: return kTable136;
    case kChildFrameTable: return kTable160;
    case kFieldsTable: return kTable163;
    case kPaymentTable: return kTable180;
    default: return {};
    }
}

int translateAccelerator(std::span<const Accel> table, const QKeyEvent& key) {
    int k = key.key();
    std::uint8_t mods = 0;
    if (key.modifiers() & Qt::ShiftModifier) mods |= kShift;
    if (key.modifiers() & Qt::ControlModifier) mods |= kCtrl;
    if (key.modifiers() & Qt::AltModifier) mods |= kAlt;
    // Shift+Tab usually arrives as Key_Backtab; as Key_Tab with kShift it finds kBacktab in table
    // 160, while plain Tab finds kListMode.
    if (k == Qt::Key_Backtab) {
        k = Qt::Key_Tab;
        mods |= kShift;
    }
    if (k == Qt::Key_Enter) k = Qt::Key_Return;
    // Letter keys in the tables are Qt's upper-case codes: 'a' (97) becomes 65, Qt::Key_A.
    if (k >= 'a' && k <= 'z') k -= 'a' - 'A';
    // Modifiers must be equal, not just contained: Ctrl+Delete gives mods 2 and kDeleteAllLines,
    // while plain Delete gives 0, passes over that entry and yields kDeleteLine.
    for (const auto& a : table)
        if (a.key == k && a.mods == mods) return a.command;
    return 0;
}

void attachAccelerators(QWidget* holder, AcceleratorScope scope) {
    AcceleratorFilter::instance().attach(holder, std::move(scope));
}

void detachAccelerators(QWidget* holder) { AcceleratorFilter::instance().detach(holder); }

}  // namespace plat
