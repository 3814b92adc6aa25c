#pragma once
// The maintenance dialog of the register menu: full copies of goods and of
// customers from the accounting database, and the new business year. Each
// button does its work without closing the dialog; the close button and Esc
// close it. What the commands do is the application's (the accounting link):
// the dialog only asks the questions and calls them.
#include <QDialog>
#include <functional>

class CMaintDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 184;
    static constexpr int kCopyGoodsId = 1514;
    static constexpr int kCopyCustomersId = 1515;
    static constexpr int kNewYearId = 1516;

    struct Commands {
        std::function<void()> copyGoods;      // a full copy of the goods
        std::function<void()> copyCustomers;  // a full copy of the customers
        std::function<void()> newYear;
    };

    explicit CMaintDlg(Commands commands, QWidget* parent = nullptr);

private:
    void Ask(const char16_t* question, const std::function<void()>& command);

    Commands commands_;
};
