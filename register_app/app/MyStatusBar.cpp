/*
 * Builds a status bar whose labels are its panes, numbered from 0 in the order they were added.
 * Create comes before any text is set: widths are measured in the label's font at that moment, and
 * a later font change does not refit them.
 */
#include "register_app/app/MyStatusBar.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>

MyStatusBar::MyStatusBar(QWidget* parent) : QStatusBar(parent) {
    setSizeGripEnabled(false);
}

bool MyStatusBar::Create(QMainWindow* frame) {
    if (!frame)
        return false;
    frame->setStatusBar(this);
    QFont bold = font();
    bold.setWeight(QFont::Bold);
    // The height the font really has, in pixels, whether it was given in
    // points or in pixels.
    bold.setPixelSize(int(QFontInfo(font()).pixelSize() * 1.2));
    // A 13-pixel font gives 13 * 1.2 = 15.6, so 15. Calling Create again would start from the
    // enlarged font and grow it once more.
    setFont(bold);
    return true;
}

bool MyStatusBar::SetIndicators(int count) {
    for (int i = 0; i < count; ++i) {
        auto* label = new QLabel(this);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setMargin(0);
        label->setContentsMargins(0, 0, 0, 0);
        label->setAutoFillBackground(false);  // drawn over the bar's own background
        addPermanentWidget(label);
        // The state goes in before SetPaneText, which refuses an index that is not yet in panes_.
        // A second call of SetIndicators appends after the existing panes.
        panes_.push_back({label, QString(), QColor(0, 0, 0)});
        SetPaneText(int(panes_.size()) - 1, QString(), QColor(0, 0, 0), false);
    }
    return true;
}

bool MyStatusBar::SetPaneText(int pane, const QString& text, const QColor& colour, bool update) {
    QLabel* label = Pane(pane);
    if (!label)
        return false;
    PaneState& state = panes_[size_t(pane)];
    state.text = text;
    state.colour = colour;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setText(text);
    // An empty text measures 0, so the pane then has no width of its own.
    label->setFixedWidth(QFontMetrics(label->font()).horizontalAdvance(text));
    if (update)
        label->repaint();
    return true;
}

QString MyStatusBar::PaneText(int pane) const {
    return Pane(pane) ? panes_[size_t(pane)].text : QString();
}

QColor MyStatusBar::PaneColour(int pane) const {
    return Pane(pane) ? panes_[size_t(pane)].colour : QColor();
}

// The one range check behind reading and writing: outside it SetPaneText returns false, PaneText
// is empty and PaneColour is an invalid QColor.
QLabel* MyStatusBar::Pane(int pane) const {
    return pane >= 0 && size_t(pane) < panes_.size() ? panes_[size_t(pane)].label : nullptr;
}
