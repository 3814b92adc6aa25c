/*
 * Stores each id as a dynamic property on the widget, which setControlId writes and the lookups
 * read back.
 */
#include "platform/qt/ControlId.h"

#include <QVariant>
#include <QWidget>

namespace plat {
namespace {
constexpr const char* kProperty = "controlId";
}

void setControlId(QWidget* control, int id) {
    control->setProperty(kProperty, id);
    if (control->objectName().isEmpty()) control->setObjectName(QStringLiteral("id%1").arg(id));
}

int controlId(const QWidget* control) {
    // An unset property is an invalid QVariant, whose toInt() gives 0, so findControl with 0 would
    // return the first descendant without an id.
    return control ? control->property(kProperty).toInt() : 0;
}

QWidget* findControl(const QWidget* root, int id) {
    if (!root) return nullptr;
    for (QWidget* w : root->findChildren<QWidget*>())
        if (controlId(w) == id) return w;
    return nullptr;
}

}  // namespace plat
