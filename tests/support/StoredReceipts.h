#pragma once
// A register's receipt file as another reader opens it: what is on disk,
// whatever a document holds in memory.
#include <string>
#include <vector>

#include "accounting_db/CTrobHdrSet.h"

namespace testing_support {

class StoredReceipts {
public:
    StoredReceipts(const std::u16string& folder, int registerNo) : set_(folder, registerNo) {}

    int Count() { return set_.GetRecordCount(); }
    int Counter() { return set_.GetReceiptCounter(); }
    int LineCount() { return set_.Lines().GetRecordCount(); }
    TROBHDR Header(int n) {
        TROBHDR h{};
        set_.ReadRecord(&h, n);
        return h;
    }
    std::vector<TROBROP> Lines(int n) {
        set_.GoTo(n);
        return set_.Lines().Lines();
    }
    CTrobHdrSet& Set() { return set_; }

private:
    CTrobHdrSet set_;
};

}  // namespace testing_support
