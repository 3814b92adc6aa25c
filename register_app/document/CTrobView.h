#pragma once
// The receipt document's views. The document tells them of every change
// with the number of its current line (0 for none) as the hint, and sends
// every printout to its first view, so the document itself links no printing.
#include <string>
#include <vector>

#include "fiscal_client/processor/MsgItem.h"
#include "register_app/document/PrintLine.h"

class CTrobView {
public:
    virtual ~CTrobView() = default;
    // sender: the view that caused the change (it is not told), or null.
    virtual void OnUpdate(CTrobView* sender, int hint) = 0;
    // Prints the lines and the QR image (GIF or PNG bytes, empty for none)
    // once; with the configuration's printLatin the Cyrillic texts are made
    // Latin in place. False when the job failed: one error item, added to
    // messages when given (so a command shows one box), else shown at once.
    virtual bool PrintPrintout(std::vector<PrintLine>& printLines, const std::string& qrImage,
                               MsgList* messages = nullptr) = 0;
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
