#pragma once
// A web link on a label of a dialog: blue, purple once opened, underlined
// with the pointing hand while the mouse is over it, opened by a click or by
// Space while it has the focus, with a focus frame. The label is not
// subclassed: the link watches it.
#include <QColor>
#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QUrl;
class QWidget;

class CHyperLink : public QObject {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl&)>;

    static constexpr QRgb kLinkColour = qRgb(0, 0, 255);
    static constexpr QRgb kVisitedColour = qRgb(128, 0, 128);

    // Makes the label with the id in parent a link to the address; true.
    static bool Attach(QWidget* parent, int controlId, const QString& address, Opener opener);
    // The link of a label, or null.
    static CHyperLink* Of(const QLabel* label);

    bool Visited() const { return visited_; }
    bool Hover() const { return hover_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CHyperLink(QLabel* label, const QString& address, Opener opener);
    void Open();
    void Paint();

    QLabel* label_;
    QString address_;
    Opener opener_;
    bool visited_ = false;
    bool hover_ = false;
};
