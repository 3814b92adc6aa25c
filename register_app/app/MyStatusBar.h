#pragma once
// The main window's status bar: panes of text, each in its own colour, in a
// bold font a fifth larger than the bar's own (user, accounting link, fiscal
// processor). Each pane is as wide as its text, so a short indicator leaves
// room for the next.
#include <QColor>
#include <QStatusBar>
#include <QString>
#include <vector>

class QLabel;
class QMainWindow;

class MyStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit MyStatusBar(QWidget* parent = nullptr);

    // Puts the bar at the bottom of the frame and sets its font: bold, and
    // the bar's font height times 1.2, cut to whole pixels.
    bool Create(QMainWindow* frame);
    // Adds count panes, each with an empty text in black.
    bool SetIndicators(int count);
    // Stores the text and its colour and fits the pane's width to the text;
    // false for a pane that does not exist. update repaints at once.
    bool SetPaneText(int pane, const QString& text, const QColor& colour, bool update = true);

    int PaneCount() const { return int(panes_.size()); }
    QString PaneText(int pane) const;
    QColor PaneColour(int pane) const;
    // The pane's widget, or null.
    QLabel* Pane(int pane) const;

private:
    struct PaneState {
        QLabel* label;
        QString text;
        QColor colour;
    };
    std::vector<PaneState> panes_;
};
