#pragma once
// What the foundation needs to know of the accounting-database context
// (accounting_db/CAcctDbContext.h): the current company, the premises records
// of its list, and fields of the company configuration record "MnCfg.dat".
// The context installs itself here; tests install a fake. With none
// installed every answer is "nothing": company 0, no premises record, zeros.
#include <memory>

#include "foundation/recset/DataLocation.h"
#include "platform/sys/scoped_hook.h"

class CObjekat;

class AcctContext {
public:
    virtual ~AcctContext() = default;

    // The current location: year folder, company and premises.
    virtual const DataLocation& GetLocation() const = 0;
    virtual int GetCurrentCompany() const = 0;
    // The premises object at position n of the context's list when that list
    // is loaded for this company, the company is the current one and
    // 1 <= n <= count (deleted premises included); otherwise null. Shared, so
    // a location keeps its record alive whatever the context reloads.
    virtual std::shared_ptr<const CObjekat> GetPremisesRecord(int company, int premises) const = 0;
    // "MnCfg.dat" +0: 0 journals table 5 only.
    virtual int GetJournalSwitch() const = 0;
    // "MnCfg.dat" +4; 0 when no record is loaded.
    virtual int GetRecordBusinessYear() const = 0;
    // "MnCfg.dat" +324: the goods-code check options.
    virtual int GetGoodsCodeOptions() const = 0;
};

// The installed context, or null.
AcctContext* GetAcctContext();
// Installs (null uninstalls) and returns the previous one.
AcctContext* SetAcctContext(AcctContext* context);
using ScopedAcctContext = sys::ScopedHook<AcctContext*, &SetAcctContext>;
