#pragma once
// A first view that keeps every printout (lines and picture) or, when told,
// fails as an unreachable printer does.
#include <string>
#include <vector>

#include "register_app/document/CTrobView.h"

namespace doc_test {

class PrintingView : public CTrobView {
public:
    void OnUpdate(CTrobView*, int) override {}
    bool PrintPrintout(std::vector<PrintLine>& lines, const std::string& qr, MsgList* messages) override {
        if (fail) {
            MsgList item = MakeMsgList(u"Štampač \"test\" nije dostupan.", false, false, kSeverityError, true);
            if (messages)
                messages->insert(messages->end(), item.begin(), item.end());
            return false;
        }
        printouts.push_back(lines);
        pictures.push_back(qr);
        return true;
    }
    bool fail = false;
    std::vector<std::vector<PrintLine>> printouts;
    std::vector<std::string> pictures;
};

}  // namespace doc_test
