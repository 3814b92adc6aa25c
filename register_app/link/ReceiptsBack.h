#pragma once
// "bck": the register's receipt files built anew from the accounting
// database's copy of this register's receipts, numbered 1..n in the order
// the accounting side holds them, all counted as sent.
//
// Nothing local goes on a guess: it runs only with the link on, connected
// and at the configured location, and not while finished receipts are still
// waiting to go up. The new pair is built in a folder beside the old one and
// checked; the old pair is kept as "TrRacXX.bak"/"TrRopXX.bak" and the new
// one renamed in. A crash before the renames leaves the old pair; "bck" run
// again finishes a broken swap.
namespace repl {

class CReplication;

// True when the register's receipt files were replaced.
bool CopyAllReceipts(CReplication& link);

}  // namespace repl
