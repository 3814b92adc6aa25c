/*
 * Files accounting partners as rows of the register's customer file, each under its company record
 * number. A single copy reads the partner first, then under write locks deletes or rewrites its
 * row. The bulk copy repeats that for the newer records, or collects all flagged partners and
 * rebuilds the file from them.
 */
#include "register_app/link/CustomerCopy.h"

#include <optional>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "register_app/link/CopyProgress.h"

namespace repl {
namespace {

// Either bit is enough: flags 0x14 & 0x18 gives 0x10 and passes, while 0x07 gives 0 and does not.
constexpr int kCustomerBits = 0x08 | 0x10;

bool IsRegisterCustomer(const KOMPRED& company) { return (company.flags & kCustomerBits) != 0; }

void Fill(KupRecord& rec, const KOMREC& partner, int32_t companyRecord) {
    rec.deleted = 0;
    rec.code = partner.company.code;
    rec.buyerId = partner.company.id;
    rec.name = partner.master.name;
    rec.address1 = partner.master.address1;
    rec.address2 = partner.master.address2;
    rec.place = partner.master.place;
    rec.cardDebit = partner.company.charged;
    rec.cardCredit = partner.company.paid;
    rec.cardLimit = partner.company.limit;
    rec.accountingNo = companyRecord;
}

// The partner and its company record number (0: none in this company).
int32_t ReadPartner(int n, bool fromMaster, CKomitent& partners, KOMREC& partner) {
    if (fromMaster)
        return partners.ReadByMaster(partner, n);
    partners.ReadByCompanyRecord(partner, n);
    // Here n is already the number to file under; below 1 it becomes 0, which stops the caller
    // before it takes a lock.
    return n >= 1 ? n : 0;
}

}  // namespace

void CopyCustomer(int n, bool fromMaster, CKomitent& partners, CTrobKup& customers) {
    KOMREC partner{};
    const int32_t r = ReadPartner(n, fromMaster, partners, partner);
    if (r == 0)
        return;
    LockSet locks;
    customers.AddWriteLocks(locks);
    const bool found = customers.FindByAccountingNo(r);
    // With an unchanged code and a flag still set, the delete is skipped and the row just found is
    // filled again. A partner that lost both bits is deleted here and not saved below.
    if (found && (customers.Rec().code.view() != partner.company.code.view() || !IsRegisterCustomer(partner.company))) {
        // Its old code leaves the key index; a new record files the new one.
        customers.DeleteByAccountingNo(r);
    }
    if (IsRegisterCustomer(partner.company)) {
        Fill(customers.Rec(), partner, r);
        customers.Save();
    }
    locks.UnlockAll();
}

void CopyCustomers(bool full, CKomitent& partners, CTrobKup& customers) {
    const int total = partners.Company().GetRecordCount();
    // With 40 register rows and 43 company records, start is 40, so records 41 to 43 are copied
    // and the bar's range is 3.
    const int start = full ? 0 : customers.GetRecordCount();
    CopyProgress progress(u"Kupci", u"Kopiranje kupaca u bazu kase", total - start);
    if (!full) {
        for (int i = start + 1; i <= total; ++i) {
            CopyCustomer(i, false, partners, customers);
            progress.Done(i - start);
        }
        return;
    }
    std::vector<std::pair<int32_t, KOMREC>> read;
    {
        LockSet locks;
        partners.AddReadLocks(locks);
        for (int i = 1; i <= total; ++i) {
            KOMREC partner{};
            partners.ReadByCompanyRecord(partner, i);
            if (IsRegisterCustomer(partner.company))
                read.emplace_back(i, partner);
            // Partners passed over count too, since the range is every company record.
            progress.Done(i);
        }
        locks.UnlockAll();
    }
    // Held from the emptying to the last save, so whoever waits for these locks does not meet a
    // half-filled file.
    LockSet locks;
    customers.AddWriteLocks(locks);
    customers.TruncateAll();
    for (const auto& [r, partner] : read) {
        // Fill sets only some fields, so each row starts cleared rather than from the previous
        // customer.
        customers.Clear();
        Fill(customers.Rec(), partner, r);
        customers.Save();
    }
    locks.UnlockAll();
}

}  // namespace repl
