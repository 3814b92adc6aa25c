/*
 * Builds and runs a modal message box whose answer is a button id, with a time-out and a spell of
 * disabled buttons both driven by a one-second timer. MsgBoxEx plays the sound, creates the
 * dialog, runs it and reads the answer back. build lays out the widgets and puts an event filter
 * on them, so keys and mouse presses reach eventFilter before the widget they were meant for.
 * Button clicks and an expired time-out go through onButton, Escape and Close through reject; both
 * paths end in finish, which records the first answer and closes the box.
 */
#include "foundation/ui/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/qt/ControlId.h"
#include "platform/sys/presenter.h"

namespace {

constexpr int kIconId = 1000;
constexpr int kTextId = 1001;
constexpr std::size_t kMaxText = 65535;

// The constructor and build both cap through this, so the countdown and the room made for it on
// the buttons agree: 999 stays 999, 1000 gives 10.
int capSeconds(int s) { return s >= 1000 ? 10 : s; }

// The low byte is red: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor colorRef(std::int32_t c, QColor fallback) {
    if (c == -1) return fallback;
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// iconName is looked at only when iconId is 0. Without a custom icon, bits 4 to 7 of the type
// choose one from the style; 0 means no icon and a value not listed here gives the warning sign.
QIcon boxIcon(QStyle* style, unsigned type, const MsgBoxParams& params) {
    if (params.iconId != 0) {
        QIcon custom(QStringLiteral(":/icons/%1").arg(params.iconId));
        if (!custom.isNull()) return custom;
    } else if (params.iconName[0]) {
        QIcon custom(QString::fromUtf16(params.iconName));
        if (!custom.isNull()) return custom;
    }
    switch (type & 0xF0) {
    case 0: return {};
    case MB_ICONERROR: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case MB_ICONQUESTION: return style->standardIcon(QStyle::SP_MessageBoxQuestion);
    case MB_ICONINFORMATION: return style->standardIcon(QStyle::SP_MessageBoxInformation);
    default: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    }
}

// Gives the character after the first ampersand in upper case, so "&Da" gives D. Without one, or
// with the ampersand last, the result is a null QChar, which matches no typed letter.
QChar mnemonic(const QString& caption) {
    int at = caption.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < caption.size() ? caption[at + 1].toUpper() : QChar();
}

}  // namespace

MsgBoxDialog::MsgBoxDialog(QWidget* owner, const QString& text, const QString& caption, unsigned type,
                           const MsgBoxParams& params)
    : QDialog(owner), type_(type), caption_(caption), helpContext_(params.helpContext) {
    // CustomizeWindowHint drops the default title bar buttons, so a close button appears only
    // where Escape may end the box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (sys::escapeCloses(type)) flags |= Qt::WindowCloseButtonHint;
    if (type & MB_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(caption);
    // Must come before the lines below, which disable, focus and count down on the buttons it
    // creates.
    build(text, params);

    int timeout = capSeconds(params.timeout);
    disabledLeft_ = capSeconds(params.disabledTime);
    if (timeout > 0) timeoutLeft_ = timeout;
    if (disabledLeft_ > 0) {
        for (auto& [b, id] : buttons_) b->setEnabled(false);
        setWindowTitle(caption_ + QLatin1Char(' ') + QString::number(disabledLeft_));
    }
    // One timer serves both countdowns; tick stops it when neither is left.
    if (timeout > 0 || disabledLeft_ > 0) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, &MsgBoxDialog::tick);
        timer_->start(1000);
    }
    if (params.x != 0 || params.y != 0) move(params.x, params.y);
    // Qt ignores this while the button is disabled, so tick sets the focus again after enabling
    // the buttons.
    defaultButton()->setFocus();
}

void MsgBoxDialog::build(const QString& text, const MsgBoxParams& given) {
    MsgBoxParams params = given;
    params.options |= MBX_TWOTONE;  // the look of every current platform
    const bool twoTone = params.options & MBX_TWOTONE;
    // Dialog units: a quarter of the average letter width across, an eighth of the font height
    // down. The 52 letters average out the width; at 8 pixels a letter duX is 2, and a 44 unit
    // button is 88 pixels wide.
    QFontMetrics fm(font());
    const double duX = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                       52.0 / 4.0;
    const double duY = fm.height() / 8.0;

    QIcon icon = boxIcon(style(), type_, params);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    // The widest the text may run before it wraps. On a 1920 pixel screen MBX_NARROW gives 640,
    // and a 32 pixel icon with its 16 pixel gap leaves 592. The floor of 50 keeps the width usable
    // on a very small screen.
    int limit = params.options & MBX_NARROW ? screen.width() / 3
                : twoTone                    ? screen.width() / 2 - 10
                                             : screen.width() / 2 + 80;
    if (!icon.isNull()) limit -= iconSize + 16;
    limit = std::max(limit, 50);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    auto* textArea = new QWidget(this);
    if (twoTone) {
        QPalette pal = textArea->palette();
        pal.setColor(QPalette::Window, colorRef(params.backgroundColor, palette().color(QPalette::Base)));
        pal.setColor(QPalette::WindowText, colorRef(params.textColor, palette().color(QPalette::Text)));
        textArea->setPalette(pal);
        textArea->setAutoFillBackground(true);
    }
    auto* top = new QHBoxLayout(textArea);
    const int edge = twoTone ? 24 : 8;
    top->setContentsMargins(edge, edge, edge, edge);
    top->setSpacing(16);
    if (!icon.isNull()) {
        auto* iconLabel = new QLabel(textArea);
        iconLabel->setPixmap(icon.pixmap(iconSize, iconSize));
        iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        plat::setControlId(iconLabel, kIconId);
        top->addWidget(iconLabel, 0, Qt::AlignTop);
    }
    auto* textLabel = new QLabel(text, textArea);
    // Keeps markup in the message from being interpreted, so the text shows as it was passed in.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setWordWrap(true);
    // Measures the wrapped text with a height that is practically unlimited; the label is then
    // fixed to that size plus two pixels, so the layout cannot wrap it differently.
    QRect need = fm.boundingRect(QRect(0, 0, limit, 100000), Qt::TextWordWrap | Qt::TextExpandTabs, text);
    textLabel->setFixedSize(need.width() + 2, need.height() + 2);
    plat::setControlId(textLabel, kTextId);
    top->addWidget(textLabel, 1, Qt::AlignTop | Qt::AlignLeft);
    outer->addWidget(textArea);

    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->setContentsMargins(16, 8, 16, 0);
    if (params.options & MBX_RIGHTBUTTONS) row->addStretch(1);
    else row->addStretch(1);
    const auto set = sys::boxButtons(type_);
    defaultIndex_ = sys::defaultButtonIndex(type_);
    const int buttonHeight = static_cast<int>((twoTone ? 13 : 12) * duY + 0.5);
    int rowWidth = 0;
    for (std::size_t i = 0; i < set.size(); ++i) {
        QString caption = QString::fromUtf16(set[i].caption);
        auto* b = new QPushButton(caption, this);
        // An auto-default button would take over as the default on receiving the focus, while the
        // countdown and Enter rely on the one at defaultIndex_.
        b->setAutoDefault(false);
        b->setDefault(static_cast<int>(i) == defaultIndex_);
        // At least 44 units wide, or the caption without its ampersand plus 20 pixels. A time-out
        // adds 13 units to each button, room for the " = 9" that tick appends to the default one.
        int width = std::max(static_cast<int>((twoTone ? 44 : 38) * duX + 0.5),
                             fm.horizontalAdvance(QString(caption).remove(QLatin1Char('&'))) + 20);
        if (capSeconds(given.timeout) > 0) width += static_cast<int>(13 * duX + 0.5);
        b->setMinimumSize(width, buttonHeight);
        plat::setControlId(b, set[i].id);
        // Copied into a local so that the click handler holds the id itself, not a reference into
        // set, which is gone when build returns.
        const int id = set[i].id;
        connect(b, &QPushButton::clicked, this, [this, id] { onButton(id); });
        row->addWidget(b);
        // buttons_ and captions_ grow in step and share their index. The original caption is kept
        // because tick overwrites the text on the default button.
        buttons_.emplace_back(b, id);
        captions_.push_back(caption);
        rowWidth += width + 6;
    }
    // A second stretch centres the row; with MBX_RIGHTBUTTONS only the leading one remains and
    // pushes the buttons to the right.
    if (!(params.options & MBX_RIGHTBUTTONS)) row->addStretch(1);
    outer->addLayout(row);
    if (const char16_t* check = sys::checkBoxCaption(type_)) {
        checkBox_ = new QCheckBox(QString::fromUtf16(check), this);
        plat::setControlId(checkBox_, IDCHECKBOX);
        connect(checkBox_, &QCheckBox::clicked, this, [this] { stopCountdown(); });
        auto* line = new QHBoxLayout;
        line->setContentsMargins(16, 8, 16, 0);
        line->addWidget(checkBox_);
        outer->addLayout(line);
    }
    // The 32 pixels are the row's left and right margins of 16 each.
    setMinimumSize(rowWidth + 32, 70);

    // Has to follow the creation of the widgets: a child added later would not be found here, and
    // its keys would bypass the filter.
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

QPushButton* MsgBoxDialog::button(int id) const {
    for (const auto& [b, bid] : buttons_)
        if (bid == id) return b;
    return nullptr;
}

// Needs a filled buttons_ and a defaultIndex_ within it, so it is usable only once build has run
// its button loop.
QPushButton* MsgBoxDialog::defaultButton() const { return buttons_[defaultIndex_].first; }

// Passes on the title and captions as they stand at that moment, including any seconds being shown
// in them.
QString MsgBoxDialog::clipboardText() const {
    std::vector<std::u16string> captions;
    for (const auto& [b, id] : buttons_) captions.push_back(b->text().toStdU16String());
    if (checkBox_) captions.push_back(checkBox_->text().toStdU16String());
    auto* text = plat::findControlAs<QLabel>(this, kTextId);
    return QString::fromStdU16String(sys::boxClipboardText(windowTitle().toStdU16String(),
                                                           text->text().toStdU16String(), captions));
}

// Handles the disabled time first, then the time-out. With a time-out of 3 the first three ticks
// show 3, 2 and 1 on the default button and the fourth answers, because the count is shown before
// it is lowered.
void MsgBoxDialog::tick() {
    if (disabledLeft_ > 0) {
        if (--disabledLeft_ > 0) {
            setWindowTitle(caption_ + QLatin1Char(' ') + QString::number(disabledLeft_));
        } else {
            for (auto& [b, id] : buttons_) b->setEnabled(true);
            setWindowTitle(caption_);
            defaultButton()->setFocus();
        }
    }
    if (timeoutLeft_ == 0) {
        onButton(buttons_[defaultIndex_].second);  // as a click: Help keeps the box open
        return;
    }
    if (timeoutLeft_ > 0) {
        defaultButton()->setText(QStringLiteral("%1 = %2").arg(captions_[defaultIndex_]).arg(timeoutLeft_));
        --timeoutLeft_;
    }
    // Also reached on the tick after stopCountdown, which leaves the timer running for a disabled
    // time that may still be counting.
    if (timeoutLeft_ < 0 && disabledLeft_ <= 0 && timer_) timer_->stop();
}

// -1 marks a time-out that is off, as distinct from 0, which makes the next tick answer. Returning
// early when it is already off lets every handler call this freely.
void MsgBoxDialog::stopCountdown() {
    if (timeoutLeft_ < 0) return;
    timeoutLeft_ = -1;
    defaultButton()->setText(captions_[defaultIndex_]);
}

void MsgBoxDialog::onButton(int id) {
    stopCountdown();
    // Help leaves the box open and unanswered, but the time-out is already cancelled. A context of
    // 5 is passed on as 0x10005, and one of 0x10000 as 0x30000.
    if (id == IDHELP) {
        sys::presenter().help(helpContext_ < 0x10000 ? helpContext_ + 0x10000 : helpContext_ + 0x20000);
        return;
    }
    finish(id);
}

// The first answer wins: 0 means still open, so a later call cannot replace the id or add the
// check box's bit again.
void MsgBoxDialog::finish(int id) {
    if (answer_ != 0) return;
    answer_ = id;
    if (checkBox_ && checkBox_->isChecked()) answer_ |= static_cast<int>(sys::checkBoxBit(type_));
    if (timer_) timer_->stop();
    accept();
}

// Qt's close handling comes here too, and a dialog still visible afterwards ignores the close.
// Returning without finish therefore keeps the box open, also while its buttons are disabled.
void MsgBoxDialog::reject() {
    // Escape and Close count only where the box has Cancel or is the OK box.
    if (!sys::escapeCloses(type_) || disabledLeft_ > 0) return;
    finish(sys::escapeAnswer(type_));
}

// Walks the buttons in row order with the check box last, wrapping at both ends and skipping
// disabled ones. Does nothing when the focus is on none of them.
void MsgBoxDialog::moveAmongButtons(bool forward) {
    std::vector<QWidget*> order;
    for (auto& [b, id] : buttons_) order.push_back(b);
    if (checkBox_) order.push_back(checkBox_);
    auto at = std::find(order.begin(), order.end(), focusWidget());
    if (at == order.end()) return;
    int n = static_cast<int>(order.size());
    int i = static_cast<int>(at - order.begin());
    for (int step = 1; step < n; ++step) {
        // Adding n before the second remainder keeps the index from going negative: backwards from
        // 0 among 3 gives (-1 + 3) % 3 = 2.
        QWidget* w = order[((forward ? i + step : i - step) % n + n) % n];
        if (w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// Returns true when the key is used up, which keeps it from the focused widget and from QDialog's
// own handling. Ctrl+C counts only without Shift or Alt.
bool MsgBoxDialog::handleKey(QKeyEvent& key) {
    const auto mods = key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier && key.key() == Qt::Key_C) {
        sys::presenter().setClipboardText(clipboardText().toStdU16String());
        return true;
    }
    switch (key.key()) {
    case Qt::Key_Escape: reject(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        // With the check box focused the cast gives null, so Enter presses the default button. A
        // disabled target swallows the key.
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        QPushButton* target = focused && focused != static_cast<QWidget*>(checkBox_) ? focused : defaultButton();
        if (target->isEnabled()) target->click();
        return true;
    }
    case Qt::Key_Left:
    case Qt::Key_Up: moveAmongButtons(false); return true;
    case Qt::Key_Right:
    case Qt::Key_Down: moveAmongButtons(true); return true;
    default: break;
    }
    if (mods & Qt::ControlModifier || key.text().isEmpty() || !key.text()[0].isLetterOrNumber()) return false;
    // A mnemonic letter: pressed with Alt, or alone while a button has the focus.
    if (!(mods & Qt::AltModifier) && !qobject_cast<QAbstractButton*>(focusWidget())) return false;
    const QChar letter = key.text()[0].toUpper();
    std::vector<QPushButton*> matches;
    for (auto& [b, id] : buttons_)
        if (b->isEnabled() && mnemonic(b->text()) == letter) matches.push_back(b);
    if (matches.empty()) return false;
    // A letter that belongs to one enabled button clicks it. Shared by several, it only moves the
    // focus to the next of them, going back to the first after the last, and Enter then makes the
    // choice.
    if (matches.size() == 1) {
        matches.front()->click();
        return true;
    }
    auto at = std::find(matches.begin(), matches.end(), focusWidget());
    QPushButton* next = at == matches.end() || at + 1 == matches.end() ? matches.front() : *(at + 1);
    next->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool MsgBoxDialog::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    // A press on the box or one of its widgets ends the time-out for good; the disabled time runs
    // on.
    case QEvent::MouseButtonPress: stopCountdown(); break;
    case QEvent::KeyPress:
        if (handleKey(static_cast<QKeyEvent&>(*event))) return true;
        break;
    // Swallowed so that a push button does not react a second time to its letter. The check box is
    // no QPushButton, so its own shortcut still gets through.
    case QEvent::Shortcut:  // Qt's own mnemonics are handled above
        if (qobject_cast<QPushButton*>(watched)) return true;
        break;
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

int MsgBoxEx(QWidget* owner, const std::u16string& text, const char16_t* caption, unsigned type,
             const MsgBoxParams* params) {
    // The Plain kind matters here: UiPresenter sends any other kind back to this function, which
    // would recurse without end.
    if ((type & MB_SYSTEMMODAL) && (type & 0xF0) == MB_ICONERROR) {
        sys::MessageBoxRequest plain;
        plain.kind = sys::BoxKind::Plain;
        plain.text = text;
        if (caption) plain.caption = caption;
        plain.type = type;
        return sys::presenter().messageBox(plain);
    }
    static const MsgBoxParams defaults;
    // The active modal widget goes first, so a box opened from within a dialog belongs to that
    // dialog and not to a window behind it.
    if (!owner) owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
    if (!(type & MB_NOSOUND)) sys::presenter().messageBeep(type & 0xF0);
    // The owner is the Qt parent and may be destroyed while exec runs its event loop, taking the
    // box along. The QPointer then turns null, and both the answer check and the delete below cope
    // with that.
    QPointer<MsgBoxDialog> box = new MsgBoxDialog(
        owner, QString::fromStdU16String(text.substr(0, kMaxText)),
        caption ? QString::fromUtf16(caption) : QStringLiteral("Vesbo"), type, params ? *params : defaults);
    box->exec();
    // A quit ends the box without a button: Escape's answer, else its last button.
    int answer = box && box->answer() != 0 ? box->answer() : sys::escapeAnswer(type);
    delete box.data();
    return answer;
}

// Goes through the presenter rather than straight to MsgBoxEx, so whichever presenter is installed
// decides how the box is shown.
int StandardMessageBox(const std::u16string& text, unsigned type) {
    sys::MessageBoxRequest request;
    request.kind = sys::BoxKind::Standard;
    request.text = text;
    request.type = type;
    return sys::presenter().messageBox(request);
}
