#include "register_app/document/CTrobView.h"

#include <algorithm>

void CDocViews::AddView(CTrobView* view) {
    if (view && std::find(views_.begin(), views_.end(), view) == views_.end())
        views_.push_back(view);
}

void CDocViews::RemoveView(CTrobView* view) { std::erase(views_, view); }

void CDocViews::UpdateAllViews(CTrobView* sender, int hint) {
    // A copy: a view may attach or detach another while it is told.
    const std::vector<CTrobView*> views = views_;
    for (CTrobView* view : views)
        if (view != sender)
            view->OnUpdate(sender, hint);
}
