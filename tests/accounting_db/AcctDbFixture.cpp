#include "tests/accounting_db/AcctDbFixture.h"

#include <filesystem>

#include "foundation/mlib/AppFolders.h"
#include "platform/sys/utf.h"

namespace testing_support {

AcctDbYear::AcctDbYear(int year, const std::string& dataYear) {
    const std::string y = std::to_string(year);
    const auto data = dir.path() / "register" / (dataYear.empty() ? y : dataYear);
    const auto db = dir.path() / "vesbo" / y;
    std::filesystem::create_directories(db);
    dataFolder_ = sys::fromUtf8(data.string());
    yearFolder_ = sys::fromUtf8(db.string());
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"register", u"/H", dataFolder_});
    context_ = std::make_unique<CAcctDbContext>();
}

AcctDbYear::~AcctDbYear() {
    context_.reset();
    MLib::ResetAppFolders();
}

void AcctDbYear::Open() { context_->SetDatabaseFolder(yearFolder_); }

std::filesystem::path AcctDbYear::YearPath() const { return sys::toUtf8(yearFolder_); }

int AcctDbYear::AddCompany(const CompanyTexts& texts) {
    CPredMnp file{MLib::MPath(yearFolder_)};
    const int n = file.AddNew();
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

int AcctDbYear::AddPremises(int company, const PremisesTexts& texts) {
    context_->GetCompanies().Load();
    CObjMnp file(MLib::MPath(yearFolder_), company);
    const int n = file.AddNew();
    file.GoTo(n);
    OBJEKAT& rec = file.Record();
    rec.name = texts.name;
    rec.kind = static_cast<int16_t>(texts.kind);
    rec.optionBits = static_cast<int16_t>(texts.optionBits);
    rec.code = texts.code;
    file.Save();
    return n;
}

void AcctDbYear::DeletePremises(int company, int n) {
    CObjMnp file(MLib::MPath(yearFolder_), company);
    file.GoTo(n);
    file.Record().deleted = 1;
    file.Save();
}

}  // namespace testing_support

namespace testing_support {

int AddTaxRate(const DataLocation& location, const TaxRateSpec& spec) {
    CPorez taxes(location);
    taxes.SetSearch(CPorez::kSearchOff, CPorez::kFirstBlank);
    POREZ& r = taxes.Record();
    r.fiscalGroup = static_cast<int16_t>(spec.group);
    r.rate = spec.rate;
    r.rateType = static_cast<int16_t>(spec.type);
    r.name = spec.name;
    r.erased = spec.deleted ? 1 : 0;
    return taxes.Write();
}

int AddUnit(const DataLocation& location, const char* unit) {
    COsnJed units(location);
    units.Record().unit = unit;
    return units.Write();
}

}  // namespace testing_support

// ---- Partners, partner cards, VAT-return items and debts ------------------

#include "accounting_db/Komitent.h"
#include "accounting_db/KupZad.h"

namespace testing_support {

DataLocation PartnerLocation(const AcctDbYear& db, int company, int premises) {
    DataLocation location = DataLocation::FromFolder(db.YearFolder(), company, premises);
    location.CreateFolder();
    location.SetNeedsPremises(0);
    return location;
}

TwoCompanies::TwoCompanies() : savedDecimals(PriceDecimals) {
    PriceDecimals = 2;
    db.Open();
    db.AddCompany({.name = "Prvo"});
    db.AddCompany({.name = "Drugo"});
    loc = PartnerLocation(db, 1);
    loc2 = PartnerLocation(db, 2);
}

TwoCompanies::~TwoCompanies() { PriceDecimals = savedDecimals; }

namespace {

void FillCompany(KOMPRED& c, const PartnerTexts& texts) {
    c.code = sys::fromUtf8(texts.code);
    c.id = sys::fromUtf8(texts.id);
    c.flags = texts.flags;
    c.number = texts.number;
    c.group = texts.group;
}

}  // namespace

int AddPartner(const DataLocation& location, const PartnerTexts& texts) {
    CKomitent partners(location);
    KOMREC& rec = partners.Record();
    rec.master.name = sys::fromUtf8(texts.name);
    rec.master.place = sys::fromUtf8(texts.place);
    FillCompany(rec.company, texts);
    return partners.Write();
}

int AddCompanyRecord(const DataLocation& location, int master, const PartnerTexts& texts) {
    CKomitent partners(location);
    partners.GoToMaster(master);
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
    if (debt.date != 0)
        d.date = d.dueDate = debt.date;
    d.text = sys::fromUtf8(debt.text);
    return debts.Update(4, debt.premises);
}

std::pair<double, double> PartnerTotals(const DataLocation& location, int companyRecord) {
    CKomitent partners(location);
    KOMREC rec;
    partners.ReadByCompanyRecord(rec, companyRecord);
    return {double{rec.company.charged}, double{rec.company.paid}};
}

std::vector<std::pair<int32_t, int16_t>> JournalOf(const DataLocation& location, int16_t table) {
    CLog log(location);
    std::vector<std::pair<int32_t, int16_t>> out;
    for (const LogChange& c : log.CollectChanges(location.GetCompany(), 1, false))
        if (c.record.table == table)
            out.emplace_back(int32_t{c.record.record}, int16_t{c.record.event});
    return out;
}

}  // namespace testing_support

#include "accounting_db/Reindex.h"

namespace testing_support {

int AddArticle(CRobaSet& goods, const ArticleSpec& spec) {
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

namespace {

bool IsDeletedGoods(const char* rec) { return rec[0] != 0 || rec[1] != 0; }

template <class K>
std::string CheckOne(const char* name, IndexFile<K>& index, MLib::MFileRef& records, RecordBytesKeysFn<K> keysOf,
                     std::vector<K> blank = {}) {
    const IndexCheckReport report =
        index.Check(records.GetRecordCount(), KeysOfRecords<K>(records, IsDeletedGoods, std::move(keysOf), std::move(blank)));
    return report.Clean() ? std::string() : std::string(name) + ":\n" + report.Text();
}

}  // namespace

std::string CheckGoodsIndexes(CRobaSet& goods) {
    CRobaSetMain& m = goods.Main();
    CRobaSetObj& o = goods.Obj();
    auto roba = [](const char* rec) {
        ROBA r;
        std::memcpy(&r, rec, sizeof r);
        return r;
    };
    auto obj = [](const char* rec) {
        ROBAOBJ r;
        std::memcpy(&r, rec, sizeof r);
        return r;
    };
    std::string out;
    out += CheckOne<MLib::MString<15>>("Roba.idx", m.CodeIndex(), m.FileRef(),
                                       [&](const char* rec, auto& keys) { keys.push_back(roba(rec).code); }, {"0"});
    out += CheckOne<MLib::MString<8>>("Robanz.idx", m.NameIndex(), m.FileRef(), [&](const char* rec, auto& keys) {
        MLib::MString<8> k;
        k = roba(rec).name.view().substr(0, 7);
        keys.push_back(k);
    });
    out += CheckOne<int>("Robapk.idx", m.PackageIndex(), m.FileRef(), [&](const char* rec, auto& keys) {
        if (roba(rec).baseArticle != 0)
            keys.push_back(static_cast<int>(roba(rec).baseArticle));
    });
    out += CheckOne<int>("RobaXX.idx", o.MasterIndex(), o.FileRef(),
                         [&](const char* rec, auto& keys) { keys.push_back(static_cast<int>(obj(rec).master)); }, {0});
    out += CheckOne<int>("RobapkXX.idx", o.PackageIndex(), o.FileRef(), [&](const char* rec, auto& keys) {
        if (obj(rec).baseArticle != 0)
            keys.push_back(static_cast<int>(obj(rec).baseArticle));
    });
    return out;
}

GoodsYear::GoodsYear() {
    db.Open();
    db.AddCompany({"Firma"});
    db.AddPremises(1, {"Prodavnica 1"});
    db.AddPremises(1, {"Prodavnica 2"});
    db.Context().SetCompanyAndPremises(1, 1);
    location = Premises(1);
    AddTaxRate(location, {1, 20, 0, "PDV"});
    AddTaxRate(location, {2, 10, 1, "PDV niza"});
}

std::vector<LogChange> GoodsYear::JournalFrom(int32_t first) {
    CLog log(location);
    return log.CollectChanges(1, first, false);
}

int GoodsYear::JournalCount() {
    CLog log(location);
    return log.GetRecordCount();
}

}  // namespace testing_support

namespace testing_support {

void StageLines(CRop& turnover, const std::vector<TurnoverLine>& lines) {
    turnover.ClearLines();
    for (const TurnoverLine& l : lines) {
        turnover.GoToLine(0);
        ROP& line = turnover.Line();
        line.article = l.article;
        line.quantity = l.quantity;
        line.price = l.price;
        line.kind = l.stagedKind;
        turnover.WriteLine(false);
    }
}

uint32_t PostTurnover(CRobaSet& goods, const std::vector<TurnoverLine>& lines, int16_t kind, int32_t date,
                      int docRecNo) {
    CRop turnover(goods.GetLocation());
    StageLines(turnover, lines);
    return turnover.PostDocument(docRecNo, MLib::DTime::FromValue(date), kind, goods);
}

}  // namespace testing_support
