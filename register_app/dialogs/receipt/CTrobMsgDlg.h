#pragma once
// The entry form's notice: one centred text (1236) on a dialog without
// caption (181). Enter does nothing, so a scanner's Enter cannot wave the
// notice away unread; only Esc closes it.
#include <QDialog>
#include <QString>

class CTrobMsgDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 181;
    static constexpr int kTextId = 1236;

    CTrobMsgDlg(const QString& text, QWidget* parent = nullptr);
    // Shows the notice modally over parent until Esc.
    static void Show(const QString& text, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
