#include "register_app/dialogs/settings/CTabedWndCtrl.h"

#include <QEvent>
#include <QStackedWidget>
#include <new>

#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"

CTabedWndCtrl::CTabedWndCtrl(QWidget* parent) : QTabWidget(parent) {
    plat::setControlId(this, 1526);
    connect(this, &QTabWidget::currentChanged, this, &CTabedWndCtrl::Selected);
    // The pages' parent is the tab widget's stack, which takes every event
    // of the user range as handled: 0x524 is caught there and handled here.
    if (auto* stack = findChild<QStackedWidget*>())
        stack->installEventFilter(this);
}

bool CTabedWndCtrl::eventFilter(QObject* watched, QEvent* event) {
    if (plat::windowMessage(event, plat::msg::kShowOwnerPage))
        return CTabedWndCtrl::event(event);
    return QTabWidget::eventFilter(watched, event);
}

int CTabedWndCtrl::AddTab(const QString& caption, const PageFactory& createPage) {
    QWidget* page = nullptr;
    try {
        page = createPage(this);
        tabs_.push_back({page, tabs_.empty()});
    } catch (const std::bad_alloc&) {
        delete page;  // before the box, which needs memory too
        MsgBox(u"Nije moguće dodati dovi tab.\n\nNedovoljno memorije.", MB_ICONWARNING);
        return -1;
    }
    // Adding the first tab selects it; that is no change of the user's.
    applyOnChange_ = false;
    const int index = addTab(page, caption);
    applyOnChange_ = true;
    if (current_ < 0)
        current_ = index;
    Layout();
    return index;
}

QWidget* CTabedWndCtrl::Page(int index) const {
    return index >= 0 && index < PageCount() ? tabs_[static_cast<size_t>(index)].page : nullptr;
}

bool CTabedWndCtrl::ApplyAll(bool validate) {
    for (const Tab& tab : tabs_)
        if (plat::sendMessage(tab.page, plat::msg::kApplyPage, validate ? 1 : 0) == -1)
            return false;
    return true;
}

void CTabedWndCtrl::ShowPage(int index) {
    QWidget* page = Page(index);
    if (!page)
        return;
    plat::sendMessage(page, plat::msg::kPageShown);
    page->update();
    page->setFocus(Qt::OtherFocusReason);
}

void CTabedWndCtrl::Layout() {
    // The tab widget's stack places and shows the current page; the others
    // are hidden by it.
    for (int i = 0; i < PageCount(); ++i)
        if (tabs_[static_cast<size_t>(i)].shown)
            ShowPage(i);
}

void CTabedWndCtrl::OnSelChange(bool applyLeaving) {
    if (applyLeaving && Page(current_))
        plat::sendMessage(Page(current_), plat::msg::kApplyPage, 0);
    const int selected = currentIndex();
    bool wasShown = false;
    for (int i = 0; i < PageCount(); ++i) {
        Tab& tab = tabs_[static_cast<size_t>(i)];
        if (i == selected)
            wasShown = tab.shown;
        tab.shown = i == selected;
    }
    current_ = selected;
    if (!wasShown)
        Layout();
}

void CTabedWndCtrl::Selected(int) { OnSelChange(applyOnChange_); }

bool CTabedWndCtrl::event(QEvent* event) {
    if (auto* m = plat::windowMessage(event, plat::msg::kShowOwnerPage)) {
        auto* page = reinterpret_cast<QWidget*>(m->lParam());
        for (int i = 0; i < PageCount(); ++i) {
            if (Page(i) == page && i != currentIndex()) {
                applyOnChange_ = false;
                setCurrentIndex(i);
                applyOnChange_ = true;
            }
        }
        m->setResult(1);
        return true;
    }
    return QTabWidget::event(event);
}
