/*
 * Fills accounting tables one record at a time: each function opens or borrows a record set,
 * copies the given texts and numbers into its current record, writes it and returns the number the
 * write or AddNew gave. Companies and premises are numbered first and saved afterwards, while the
 * other tables get their number from the write itself. The numbers link the calls: a company
 * number goes into AddPremises and the data locations, and a partner's number into its debts. A
 * caller therefore builds the company before what belongs to it.
 */
#include "tools/demo_seed/builder/AcctBuilder.h"

#include "accounting_db/Companies.h"
#include "accounting_db/CKomitent.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/COsnJed.h"
#include "accounting_db/CPorez.h"
#include "accounting_db/Premises.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/utf.h"

namespace acct_build {

namespace {

// Partner and debt texts come as UTF-8; the records keep code page 1250.
std::u16string Text(const char* utf8) { return sys::fromUtf8(utf8 ? utf8 : ""); }

}  // namespace

int AddCompany(const std::u16string& yearFolder, const CompanyTexts& texts) {
    CPredMnp file{MLib::MPath(yearFolder)};
    const int n = file.AddNew();
    // The new record has to be the current one before Record() is filled, since Save() follows on
    // that same record.
    file.GoTo(n);
    PREDUZECE& rec = file.Record();
    rec.name = texts.name;
    rec.name1 = texts.name1;
    rec.name2 = texts.name2;
    rec.taxNumber = texts.taxNumber;
    rec.bankAccount = texts.bankAccount;
    file.Save();
    return n;
}

int AddPremises(CAcctDbContext& context, const std::u16string& yearFolder, int company, const PremisesTexts& texts,
                const std::function<void(OBJEKAT&)>& more) {
    context.GetCompanies().Load();
    CObjMnp file(MLib::MPath(yearFolder), company);
    const int n = file.AddNew();
    file.GoTo(n);
    OBJEKAT& rec = file.Record();
    rec.name = texts.name;
    rec.kind = static_cast<int16_t>(texts.kind);
    rec.optionBits = static_cast<int16_t>(texts.optionBits);
    rec.code = texts.code;
    // The default argument is an empty std::function, and calling one throws. The callback runs
    // after the standard fields, so it can also replace them.
    if (more)
        more(rec);
    file.Save();
    return n;
}

int AddTaxRate(const DataLocation& location, const TaxRateSpec& spec) {
    CPorez taxes(location);
    taxes.SetSearch(CPorez::kSearchOff, CPorez::kFirstBlank);
    POREZ& r = taxes.Record();
    r.fiscalGroup = static_cast<int16_t>(spec.group);
    r.rate = spec.rate;
    r.rateType = static_cast<int16_t>(spec.type);
    r.name = spec.name;
    // The flag is stored as exactly 1 or 0, and the other fields are filled for a deleted rate
    // too.
    r.erased = spec.deleted ? 1 : 0;
    return taxes.Write();
}

int AddUnit(const DataLocation& location, const char* unit) {
    COsnJed units(location);
    units.Record().unit = unit;
    return units.Write();
}

int AddArticle(CRobaSet& goods, const ArticleSpec& spec) {
    // The set belongs to the caller and may still hold the previous article, so it is cleared
    // before the fields are filled.
    goods.Clear();
    ROBAREC& r = goods.Record();
    r.m.code = spec.code;
    r.m.name = spec.name;
    r.m.unit = spec.unit;
    r.m.tax = static_cast<int16_t>(spec.tax);
    r.m.baseArticle = spec.baseMaster;
    r.m.packageCount = spec.packageCount;
    r.o.price = spec.price;
    r.o.stock = spec.stock;
    return goods.Write();
}

// Returns a location ready for AddPartner, AddCompanyRecord and AddCustomerDebt; the folder is
// made before a record set is opened on it.
DataLocation PartnerLocation(const std::u16string& yearFolder, int company, int premises) {
    DataLocation location = DataLocation::FromFolder(yearFolder, company, premises);
    location.CreateFolder();
    location.SetNeedsPremises(0);
    return location;
}

namespace {

// Shared by both partner functions. Name and place belong to the master and are not set here, so
// AddCompanyRecord ignores those two texts.
void FillCompany(KOMPRED& c, const PartnerTexts& texts) {
    c.code = Text(texts.code);
    c.id = Text(texts.id);
    c.flags = texts.flags;
    c.number = texts.number;
    c.group = texts.group;
    c.limit = texts.limit;
}

}  // namespace

int AddPartner(const DataLocation& location, const PartnerTexts& texts) {
    CKomitent partners(location);
    KOMREC& rec = partners.Record();
    rec.master.name = Text(texts.name);
    rec.master.place = Text(texts.place);
    FillCompany(rec.company, texts);
    return partners.Write();
}

int AddCompanyRecord(const DataLocation& location, int master, const PartnerTexts& texts) {
    CKomitent partners(location);
    partners.GoToMaster(master);
    // Only the company part is emptied, after the master has been found, so the master's own data
    // stays and the new record starts blank.
    partners.Company().Clear();
    FillCompany(partners.Record().company, texts);
    return partners.Write();
}

int AddCustomerDebt(const DataLocation& location, const DebtTexts& debt) {
    CKupZad debts(location);
    KUPZAD& d = debts.Record();
    d.partner = debt.partner;
    d.kind = debt.kind;
    d.document = debt.document;
    d.amount = debt.amount;
    // One given date serves as both the document date and the due date; with 0 neither field is
    // touched.
    if (debt.date != 0)
        d.date = d.dueDate = debt.date;
    d.text = Text(debt.text);
    return debts.Update(4, debt.premises);
}

}  // namespace acct_build
