#pragma once
// Accelerator tables as data, with the system's table and command numbers,
// and one application-level event filter that dispatches them before the
// focused control sees the key (so an edit field cannot swallow Delete).
//
// A widget attaches a scope: tables, a command target and an optional hook
// run first. On a key press the scopes of the receiver and its parents are
// tried innermost first, up to its top-level window; a match sends the
// command and consumes the key.
#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

class QWidget;

namespace plat {

enum AccelModifier : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

struct Accel {
    int key;             // Qt::Key; letters upper case
    std::uint8_t mods;   // AccelModifier bits, matched exactly
    int command;
};

namespace accel {
constexpr int kEditTable = 128;
constexpr int kOkTable = 136;
constexpr int kChildFrameTable = 160;
constexpr int kFieldsTable = 163;
constexpr int kPaymentTable = 180;

constexpr int kOk = 1;
constexpr int kCopy = 57634;
constexpr int kCut = 57635;
constexpr int kPaste = 57637;
constexpr int kUndo = 57643;
constexpr int kLastLine = 32773;
constexpr int kDiscount = 32771;
constexpr int kLogin = 32784;
constexpr int kGoodsCode = 32788;
constexpr int kListMode = 32789;
constexpr int kBacktab = 32790;
constexpr int kDeleteLine = 32791;
constexpr int kCardSection = 32792;
constexpr int kPrevField = 32793;
constexpr int kNextField = 32794;
constexpr int kPay = 32795;
constexpr int kRegisterMenu = 32796;
constexpr int kCardDeposit = 32798;
constexpr int kQuickKey = 32799;
constexpr int kGoodsSearch = 32800;
constexpr int kDeleteAllLines = 32802;
constexpr int kHoldReceipt = 32812;
constexpr int kPostedReceipts = 32813;
constexpr int kResendLast = 32817;
}  // namespace accel

// The table with that resource number; empty for an unknown number.
std::span<const Accel> acceleratorTable(int id);

// The command of the first entry matching the key, or 0. Letters match
// regardless of case and Caps Lock, the keypad flag is ignored, Backtab is
// Shift+Tab and keypad Enter is Return.
int translateAccelerator(std::span<const Accel> table, const QKeyEvent& key);

struct AcceleratorScope {
    std::vector<std::span<const Accel>> tables;
    QPointer<QObject> target;                        // gets CommandEvents
    std::function<bool(QKeyEvent&)> hook;           // true = key consumed
    std::function<bool(int command)> onCommand;     // replaces sending to target
};

// Attaches a scope to the holder for its lifetime (several per holder: the
// last attached is tried first).
void attachAccelerators(QWidget* holder, AcceleratorScope scope);
void detachAccelerators(QWidget* holder);

}  // namespace plat
