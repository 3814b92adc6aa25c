#pragma once
// Controls keep the numeric ids of their dialog templates, so code and tests
// find them by the same numbers.
class QWidget;

namespace plat {

void setControlId(QWidget* control, int id);
// The control's id, or 0 when it has none.
int controlId(const QWidget* control);
// The first descendant of root with the id, or null.
QWidget* findControl(const QWidget* root, int id);

template <class T>
T* findControlAs(const QWidget* root, int id) {
    return dynamic_cast<T*>(findControl(root, id));
}

}  // namespace plat
