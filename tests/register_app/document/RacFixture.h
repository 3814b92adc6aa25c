#pragma once
// Stored receipts of premises 5 in accounting year folders under a
// temporary folder, signed at given times, each with one line.
#include <string>

#include "accounting_db/CTrobRacFiles.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace rac_test {

constexpr int kPremises = 5;

struct RacFolders {
    DataLocation Year(int year) {
        DataLocation l =
            DataLocation::FromFolder(sys::fromUtf8((dir.path() / std::to_string(year)).string()), 1, kPremises);
        l.CreateFolder();
        return l;
    }
    testing_support::TempDir dir;
};

// Appends a signed receipt with one line of that price and keys it as a
// posting does; returns its record number.
inline int AddReceipt(CTrobRacFiles& files, int16_t reg, int64_t signedAt, const char16_t* invoice,
                      int16_t kind = 0, int16_t transaction = 0, double price = 10) {
    CTrobHdrSet& set = files.Headers();
    set.Clear();
    TROBHDR& h = set.Header();
    h.registerNo = reg;
    h.issueTime = signedAt - 5;
    h.processorTime = signedAt;
    h.SetInvoiceNo(invoice);
    h.kind = kind;
    h.transaction = transaction;
    h.total = price;
    set.Lines().SelectLine(0);
    set.Lines().Line().quantity = 1;
    set.Lines().Line().price = price;
    set.Lines().StoreLine(false);
    h.lineCount = 1;
    const int n = set.Write();
    LockSet locks;
    files.AddWriteLocks(locks);
    files.EnsureKeys(set.Header(), n);
    locks.UnlockAll();
    return n;
}

}  // namespace rac_test
