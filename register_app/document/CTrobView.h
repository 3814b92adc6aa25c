#pragma once
// The receipt document's views. The document tells them of every change
// with the number of its current line (0 for none) as the hint.
#include <vector>

class CTrobView {
public:
    virtual ~CTrobView() = default;
    // sender: the view that caused the change (it is not told), or null.
    virtual void OnUpdate(CTrobView* sender, int hint) = 0;
};

// The document's ordered list of views. An update calls every view but the
// sender, synchronously and in order.
class CDocViews {
public:
    void AddView(CTrobView* view);
    void RemoveView(CTrobView* view);
    void UpdateAllViews(CTrobView* sender, int hint);
    // Null while no view is attached.
    CTrobView* GetFirstView() const { return views_.empty() ? nullptr : views_.front(); }
    const std::vector<CTrobView*>& Views() const { return views_; }

private:
    std::vector<CTrobView*> views_;
};
