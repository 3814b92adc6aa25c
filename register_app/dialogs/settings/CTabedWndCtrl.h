#pragma once
// The settings dialog's tab control (1526): it owns the pages, applies the
// page being left (0x42F without validation), tells a page it is shown
// (0x430) and brings forward the page of a failing control (0x524).
#include <QTabWidget>
#include <functional>
#include <vector>

class CTabedWndCtrl : public QTabWidget {
    Q_OBJECT
public:
    explicit CTabedWndCtrl(QWidget* parent = nullptr);

    // Makes a tab's page, parented to the control; it may throw
    // std::bad_alloc.
    using PageFactory = std::function<QWidget*(QWidget* parent)>;
    // The index of the new tab, or -1 (with the box) when memory for the
    // page or for its tab runs out.
    int AddTab(const QString& caption, const PageFactory& createPage);
    // 0x42F with wParam = validate to every page in order; false at the
    // first page that answers -1.
    bool ApplyAll(bool validate);
    void ShowPage(int index);
    void OnSelChange(bool applyLeaving);
    void Layout();

    QWidget* Page(int index) const;
    int PageCount() const { return static_cast<int>(tabs_.size()); }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab {
        QWidget* page;
        bool shown;
    };
    void Selected(int index);

    std::vector<Tab> tabs_;
    // The page the user works on: the one a tab change applies.
    int current_ = -1;
    bool applyOnChange_ = true;
};
