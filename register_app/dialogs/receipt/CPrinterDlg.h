#pragma once
// "Meni kase": the receipt commands that have no key of their own, the
// processor check, the financial status, training, maintenance and
// settings. The receipt commands are not run inside the menu: it records
// the message, and its caller posts it to the child frame once the menu's
// window is gone. The mouse cursor shows while the menu is open.
#include <QDialog>
#include <functional>
#include <memory>

class CTrobDoc;
class QPushButton;
namespace plat {
class CursorShown;
}

class CPrinterDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 167;

    struct Actions {
        std::function<void(QWidget* parent)> financialStatus;  // none: the status over the document's files
        std::function<void(QWidget* parent)> maintenance;
        std::function<bool(QWidget* parent)> settings;  // false: the program ends
    };

    CPrinterDlg(CTrobDoc& doc, Actions actions, QWidget* parent = nullptr);
    ~CPrinterDlg() override;

    // 0, or the message (0x802D to 0x8030) to post after the menu closed.
    int Message() const { return message_; }

public slots:
    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPushButton* Add(int id, const QString& caption);
    void Refresh();
    void Post(int message);
    void CheckProcessor();
    void FinancialStatus();
    void Settings();

    CTrobDoc& doc_;
    Actions actions_;
    std::unique_ptr<plat::CursorShown> cursor_;
    int message_ = 0;
};
