/*
 * Joins an article's master record and its premises record into one record, rec_, whose halves
 * main_ and obj_ work on in place. Reading starts from either number and ends in FillFromBase,
 * which overlays a package's price, costs and stock from its base article. Writing resolves the
 * base link first, numbers a new master, moves the use count and then stores both halves under one
 * lock set. The GoTo methods change the current record, while the ReadBy methods fill a buffer of
 * the caller's.
 */
#include "accounting_db/CRobaSet.h"

#include <cmath>
#include <cstring>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/Collation.h"
#include "foundation/mlib/Numbers.h"

namespace {

void ClearBoth(ROBAREC& r) {
    CRobaSetMain::ClearRecord(r.m);
    CRobaSetObj::ClearRecord(r.o);
}

// The company's package-price step; one that is not a usable step leaves the
// price rounded to the price decimals, so a package never reaches a register
// with more decimals than a price may have.
double PackagePrice(double basePrice, double k) {
    // The product is rounded, not the single price, so a rounding difference is not multiplied by
    // k: 6 pieces at 12.34 are rounded once, from 74.04.
    const CAcctDbContext* context = CAcctDbContext::Current();
    const double step = context ? context->GetMnCfg().GetPriceRoundingStep() : 0.0;
    // The negated comparison also rejects a NaN step, which is not greater than 0; without a
    // context the step arrives here as 0.
    if (!(step > 0) || !std::isfinite(step))
        return MLib::RoundTo(k * basePrice, PriceDecimals);
    return MLib::RoundToStep(k * basePrice, step);
}

}  // namespace

// Both parts get pointers into rec_, so what one of them loads is at once visible in the joined
// record.
CRobaSet::CRobaSet(const DataLocation& location)
    : CTwoPartSet(location, &rec_), log_(location), main_(location, &rec_.m, &log_), obj_(location, &rec_.o, &log_),
      units_(location) {
    std::memset(static_cast<void*>(&rec_), 0, sizeof rec_);
    Clear();
}

CRobaSet::~CRobaSet() = default;

std::unique_ptr<unsigned char[]> CRobaSet::NewRecord() {
    auto out = std::make_unique<unsigned char[]>(sizeof(ROBAREC));
    ROBAREC r;
    ClearBoth(r);
    r.m.code = "";
    std::memcpy(out.get(), &r, sizeof r);
    return out;
}

std::unique_ptr<unsigned char[]> CRobaSet::CopyRecord() {
    // The zero fill is skipped because the copy covers the whole buffer.
    auto out = std::make_unique_for_overwrite<unsigned char[]>(sizeof(ROBAREC));
    std::memcpy(out.get(), &rec_, sizeof rec_);
    return out;
}

void CRobaSet::Clear() {
    main_.Clear();
    obj_.Clear();
}

// Log, master, premises, units: keep this order equal to the one in AddWriteLocks, so that a
// reader and a writer do not wait for each other crosswise.
void CRobaSet::AddReadLocks(LockSet& locks) {
    log_.AddReadLocks(locks);
    main_.AddReadLocks(locks);
    obj_.AddReadLocks(locks);
    units_.AddReadLocks(locks);
}

void CRobaSet::AddWriteLocks(LockSet& locks) {
    log_.AddWriteLocks(locks);
    main_.AddWriteLocks(locks);
    obj_.AddWriteLocks(locks);
    units_.AddWriteLocks(locks);
}

// baseArticle in the premises half is a premises record number, not a master number. Outside
// 1..count the record is no package here and stays as it is.
void CRobaSet::FillFromBase(ROBAREC& r) {
    if (r.o.baseArticle < 1 || r.o.baseArticle > obj_.GetRecordCount())
        return;
    ROBAOBJ b;
    obj_.ReadStored(b, r.o.baseArticle);
    // Prices grow with the package and stock shrinks: with k = 6, a base purchase price of 10
    // becomes 60 and a base stock of 24 becomes 4. The discount is a percentage and is copied
    // unscaled.
    const double k = r.m.packageCount;
    r.o.price = PackagePrice(b.price, k);
    r.o.purchasePrice = k * b.purchasePrice;
    r.o.stock = b.stock / k;
    r.o.value74 = b.value74 / k;
    std::memcpy(r.o.value44, b.value44, sizeof b.value44);
    r.o.purchaseDiscount = b.purchaseDiscount;
    r.o.value52 = b.value52;
    r.o.value60 = b.value60;
    r.o.switch62 = b.switch62;
    r.o.value82 = b.value82;
}

int CRobaSet::GoToMaster(int n) {
    main_.GoTo(n);
    if (n <= 0 || rec_.m.deleted != 0) {
        Clear();
        return 0;
    }
    const int p = obj_.FindByMaster(n);
    if (p > 0) {
        obj_.GoTo(p);
        if (rec_.o.deleted != 0)
            obj_.Clear();
    } else {
        // The master half stays loaded, so a following Write adds the article to this premises.
        obj_.Clear();
    }
    FillFromBase(rec_);
    return obj_.GetRecNo();
}

int CRobaSet::GoToPremisesRecord(int n) {
    obj_.GoTo(n);
    if (n <= 0 || rec_.o.deleted != 0) {
        Clear();
        return 0;
    }
    main_.GoTo(rec_.o.master);
    FillFromBase(rec_);
    return main_.GetRecNo();
}

// Unlike GoToMaster, a deleted master empties only its own half; the premises half is still looked
// up and its number returned.
int CRobaSet::ReadByMaster(ROBAREC& buffer, int n) {
    ClearBoth(buffer);
    if (n < 1 || n > main_.GetRecordCount())
        return 0;
    main_.ReadRecord(&buffer.m, n);
    if (buffer.m.deleted != 0)
        CRobaSetMain::ClearRecord(buffer.m);
    int p = obj_.FindByMaster(n);
    if (p > 0) {
        obj_.ReadStored(buffer.o, p);
        if (buffer.o.deleted != 0) {
            CRobaSetObj::ClearRecord(buffer.o);
            p = 0;
        }
    }
    FillFromBase(buffer);
    return p;
}

// Returns the master number the premises record names, even when that master is deleted or out of
// range and its half is left empty.
int CRobaSet::ReadByPremises(ROBAREC& buffer, int n) {
    ClearBoth(buffer);
    if (n < 1 || n > obj_.GetRecordCount())
        return 0;
    obj_.ReadStored(buffer.o, n);
    if (buffer.o.deleted != 0) {
        ClearBoth(buffer);
        return 0;
    }
    const int m = buffer.o.master;
    if (m >= 1 && m <= main_.GetRecordCount()) {
        main_.ReadRecord(&buffer.m, m);
        if (buffer.m.deleted != 0)
            CRobaSetMain::ClearRecord(buffer.m);
    }
    FillFromBase(buffer);
    return m;
}

int CRobaSet::FindByCode(const MLib::MString<15>& code) {
    const int m = main_.FindCode(code);
    return m > 0 ? obj_.FindByMaster(m) : 0;
}

int CRobaSet::GoToCode(const MLib::MString<15>& code) {
    const int m = main_.FindCode(code);
    return m > 0 ? GoToMaster(m) : 0;
}

bool CRobaSet::CanDeleteMaster() {
    if (main_.GetRecNo() <= 0 || rec_.m.useCount <= 0)
        return true;
    // A use count of 1 allows deletion only if the one record counted is this premises' own; at 2
    // another premises still carries the article.
    return rec_.m.useCount == 1 && obj_.FindByMaster(main_.GetRecNo()) != 0;
}

bool CRobaSet::DeleteAllPremisesGoods() {
    LockSet locks;
    AddWriteLocks(locks);
    const int count = obj_.GetRecordCount();
    for (int n = 1; n <= count; ++n) {
        ROBAOBJ stored;
        obj_.ReadStored(stored, n);
        if (stored.deleted != 0)
            continue;
        // Loads the master as well, because Write lowers its use count.
        GoToPremisesRecord(n);
        rec_.o.deleted = 1;
        Write();
    }
    locks.UnlockAll();
    return true;
}

// Translates the base's master number into its premises number: if master 40 is carried here as
// record 7, rec_.o.baseArticle becomes 7. A base this premises lacks is added first.
void CRobaSet::RefreshBaseLink() {
    if (rec_.m.baseArticle == 0) {
        rec_.o.baseArticle = 0;
        return;
    }
    if (rec_.m.deleted != 0 || rec_.o.deleted != 0)
        return;
    int p = obj_.FindByMaster(rec_.m.baseArticle);
    if (p == 0) {
        EnsurePremisesRecord(rec_.m.baseArticle);
        p = obj_.FindByMaster(rec_.m.baseArticle);
    }
    rec_.o.baseArticle = p;
}

int CRobaSet::EnsurePremisesRecord(int master) {
    // GoToMaster and Write work on rec_ and both positions, and RefreshBaseLink calls this halfway
    // through writing a package, so all three are put back afterwards.
    const ROBAREC saved = rec_;
    const int savedMaster = main_.GetRecNo();
    const int savedPremises = obj_.GetRecNo();
    GoToMaster(master);
    const int p = Write();
    rec_ = saved;
    main_.SetRecNo(savedMaster);
    obj_.SetRecNo(savedPremises);
    return p;
}

int CRobaSet::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    RefreshBaseLink();
    const bool masterDeleting = main_.GetRecNo() > 0 && rec_.m.deleted != 0;
    // A new master is stored before the premises half, which needs its number for rec_.o.master.
    if (main_.GetRecNo() <= 0)
        main_.Write();
    if (obj_.GetRecNo() <= 0) {
        main_.AdjustUseCount(true);
    } else if (rec_.o.deleted != 0) {
        // Only the deletion of a live record lowers the count.
        ROBAOBJ stored;
        obj_.ReadStored(stored, obj_.GetRecNo());
        if (stored.deleted == 0)
            main_.AdjustUseCount(false);
    }
    rec_.o.master = main_.GetRecNo();
    // Deleting a master this premises does not carry must not create a premises record for it.
    if (!(masterDeleting && obj_.GetRecNo() <= 0))
        obj_.Write();
    // Comes after the count changes above, so that the new use count reaches the file.
    main_.Write();
    locks.UnlockAll();
    return obj_.GetRecNo();
}

void CRobaSet::LoadCache(bool byMaster) {
    LockSet locks;
    AddReadLocks(locks);
    cache_.clear();
    // By master, the cache also lists articles this premises lacks, with premises number 0;
    // otherwise it holds only the live premises records.
    if (byMaster) {
        Clear();
        const int count = main_.GetRecordCount();
        for (int n = 1; n <= count; ++n) {
            ROBA stored;
            main_.FileRef().ReadRecord(&stored, n);
            if (stored.deleted != 0)
                continue;
            GoodsRow row{};
            row.master = n;
            row.premises = ReadByMaster(row.rec, n);
            cache_.push_back(row);
        }
    } else {
        const int count = obj_.GetRecordCount();
        for (int n = 1; n <= count; ++n) {
            GoToPremisesRecord(n);
            if (obj_.GetRecNo() == 0)
                continue;
            cache_.push_back({main_.GetRecNo(), n, rec_});
        }
    }
    cachePos_ = 0;
    locks.UnlockAll();
}

void CRobaSet::LoadPackagesOf(int master) {
    // Copied because GetPackages returns a reference and the loop keeps using main_. The rows are
    // added behind those already in cache_.
    const std::vector<int> packages = main_.GetPackages(master);
    for (int m : packages) {
        const int p = GoToMaster(m);
        cache_.push_back({main_.GetRecNo(), p, rec_});
    }
    cachePos_ = 0;
}

int CRobaSet::FindOrAddUnit(std::u16string_view unit) {
    if (unit.empty())
        return 0;
    // Only three characters count, so "kilo" and "kil" are the same unit.
    const MLib::MString<4> wanted(unit.substr(0, 3));
    LockSet locks;
    // Write locks are taken before the search, so two users cannot both miss a unit and add it
    // twice.
    units_.AddWriteLocks(locks);
    for (const auto& e : units_.LoadCache())
        if (e.record.unit.Compare(wanted) == 0) {
            locks.UnlockAll();
            return e.recNo;
        }
    units_.Clear();
    units_.Record().unit = wanted;
    const int n = units_.Write();
    locks.UnlockAll();
    return n;
}

MLib::MString<4> CRobaSet::GetBaseUnit() {
    const int n = rec_.m.baseIsoUnit;
    if (n < 1 || n > units_.GetRecordCount())
        return {};
    ISO_MERA u;
    units_.ReadRecord(u, n);
    return u.unit;
}

// A price of 120 for a quantity of 2 base units gives 60. GetUnitText tests the same condition, so
// text and price refer to the same unit.
double CRobaSet::GetBaseUnitPrice() {
    if (!GetBaseUnit().IsEmpty() && rec_.m.baseIsoQuantity != 0)
        return MLib::RoundTo(rec_.o.price / rec_.m.baseIsoQuantity, PriceDecimals);
    return rec_.o.price;
}

std::u16string CRobaSet::GetUnitText() {
    const MLib::MString<4> base = GetBaseUnit();
    if (!base.IsEmpty() && rec_.m.baseIsoQuantity != 0)
        return base.ToUtf16();
    return rec_.m.unit.ToUtf16();
}

// A purchase price of 200 with 10 percent discount and 5 of costs per unit gives 185.
double CRobaSet::GetCostPrice() {
    const ROBAOBJ& o = rec_.o;
    return MLib::RoundTo(o.purchasePrice - o.purchasePrice * o.purchaseDiscount / 100 + o.costPerUnit, 5);
}
