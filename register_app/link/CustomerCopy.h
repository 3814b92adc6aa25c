#pragma once
// Customers from the accounting partners into the register's "TrKup.dat".
// A partner is a register customer while its company record has bit 0x08
// or 0x10 at +53; one that no longer is leaves the register's file.
#include "accounting_db/CKomitent.h"
#include "register_app/files/CTrobKup.h"

namespace repl {

// Copies or removes the customer of partner master n (fromMaster) or of
// company partner record n.
void CopyCustomer(int n, bool fromMaster, CKomitent& partners, CTrobKup& customers);

// All customers (full) or those of company records past the register's
// record count, behind a progress window. A full copy reads every partner
// first and empties and refills the register's file only once all are read:
// a share lost while reading leaves the register's customers as they were.
void CopyCustomers(bool full, CKomitent& partners, CTrobKup& customers);

}  // namespace repl
