/*
 * Builds throwaway accounting years for the tests and reads back what the tables under test have
 * left in them. AcctDbYear lays out the folders and owns the context, while TwoCompanies and
 * GoodsYear open such a year and fill it. The free functions work from a DataLocation or an open
 * table set to fetch totals, journal entries and index reports. App folders and PriceDecimals are
 * state of the whole process, so the constructors set them and the destructors reset or restore
 * them.
 */
#include "tests/accounting_db/AcctDbFixture.h"

#include <filesystem>

#include "foundation/mlib/AppFolders.h"
#include "platform/sys/utf.h"

namespace testing_support {

AcctDbYear::AcctDbYear(int year, const std::string& dataYear) {
    const std::string y = std::to_string(year);
    // An empty dataYear falls back to the year: AcctDbYear(2024) gives register/2024 and
    // vesbo/2024, while a dataYear of "2023" changes only the first to register/2023.
    const auto data = dir.path() / "register" / (dataYear.empty() ? y : dataYear);
    const auto db = dir.path() / "vesbo" / y;
    std::filesystem::create_directories(db);
    dataFolder_ = sys::fromUtf8(data.string());
    yearFolder_ = sys::fromUtf8(db.string());
    // Folders left by an earlier fixture in this process are dropped before the new arguments name
    // this one's. The context comes last because it is built on them.
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"register", u"/H", dataFolder_});
    context_ = std::make_unique<CAcctDbContext>();
}

AcctDbYear::~AcctDbYear() {
    // The context goes while its folders are still set. The member dir is declared first and so
    // destroyed last, after everything that lives inside it.
    context_.reset();
    MLib::ResetAppFolders();
}

void AcctDbYear::Open() { context_->SetDatabaseFolder(yearFolder_); }

std::filesystem::path AcctDbYear::YearPath() const { return sys::toUtf8(yearFolder_); }

int AcctDbYear::AddCompany(const CompanyTexts& texts) { return acct_build::AddCompany(yearFolder_, texts); }

int AcctDbYear::AddPremises(int company, const PremisesTexts& texts) {
    return acct_build::AddPremises(*context_, yearFolder_, company, texts);
}

// Raises the flag of record n and saves just that record, so n must name an existing premises.
void AcctDbYear::DeletePremises(int company, int n) {
    CObjMnp file(MLib::MPath(yearFolder_), company);
    file.GoTo(n);
    file.Record().deleted = 1;
    file.Save();
}

}  // namespace testing_support

// ---- Partners, partner cards, VAT-return items and debts ------------------

#include <cstring>

#include "accounting_db/CKomKart.h"
#include "accounting_db/CKomitent.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/Reindex.h"

namespace testing_support {

DataLocation PartnerLocation(const AcctDbYear& db, int company, int premises) {
    return acct_build::PartnerLocation(db.YearFolder(), company, premises);
}

// The old PriceDecimals is captured in the initializer list, before the body overwrites it. The
// literal 1 and 2 below rely on a fresh year handing out company numbers from 1.
TwoCompanies::TwoCompanies() : savedDecimals(PriceDecimals) {
    PriceDecimals = 2;
    db.Open();
    db.AddCompany({.name = "Prvo"});
    db.AddCompany({.name = "Drugo"});
    loc = PartnerLocation(db, 1);
    loc2 = PartnerLocation(db, 2);
}

TwoCompanies::~TwoCompanies() { PriceDecimals = savedDecimals; }

std::pair<double, double> PartnerTotals(const DataLocation& location, int companyRecord) {
    CKomitent partners(location);
    KOMREC rec;
    partners.ReadByCompanyRecord(rec, companyRecord);
    return {double{rec.company.charged}, double{rec.company.paid}};
}

// Reads the location's company from journal entry 1 on and keeps the entries whose table number
// matches, in the order they were collected.
std::vector<std::pair<int32_t, int16_t>> JournalOf(const DataLocation& location, int16_t table) {
    CLog log(location);
    std::vector<std::pair<int32_t, int16_t>> out;
    for (const LogChange& c : log.CollectChanges(location.GetCompany(), 1, false))
        if (c.record.table == table)
            out.emplace_back(int32_t{c.record.record}, int16_t{c.record.event});
    return out;
}

void ReindexCards(const DataLocation& location) {
    CKomKart cards(location);
    ::Reindex job(u"Kartice", u"Reindeksiranje kartica");
    auto partnerOf = [](const char* r) {
        KOMKART e;
        // The record arrives as raw bytes, so it is copied into a local KOMKART instead of being
        // read through a cast pointer.
        std::memcpy(&e, r, sizeof e);
        return e.partner;
    };
    job.Index<int>(cards.ByPartner(), [partnerOf](const char* r, std::vector<int>& keys) { keys.push_back(partnerOf(r)); },
                   {0});
    job.Run(cards.FileRef(), [partnerOf](const char* r) { return partnerOf(r) == 0; },
            [&](LockSet& l) { cards.AddWriteLocks(l); });
}

}  // namespace testing_support

namespace testing_support {

namespace {

// Either byte is enough: a record starting 0, 1 counts as deleted just like one starting 1, 0.
bool IsDeletedGoods(const char* rec) { return rec[0] != 0 || rec[1] != 0; }

template <class K>
std::string CheckOne(const char* name, IndexFile<K>& index, MLib::MFileRef& records, RecordBytesKeysFn<K> keysOf,
                     std::vector<K> blank = {}) {
    // The expected keys are worked out afresh from the records, so the index is never compared
    // with itself.
    const IndexCheckReport report =
        index.Check(records.GetRecordCount(), KeysOfRecords<K>(records, IsDeletedGoods, std::move(keysOf), std::move(blank)));
    return report.Clean() ? std::string() : std::string(name) + ":\n" + report.Text();
}

}  // namespace

// Appends one result per index instead of stopping at the first bad one, so a failed comparison
// with "" shows each broken index by name.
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
        // Only the first 7 characters are filed, though the key type is MString<8>: "Jabuka
        // crvena" goes under "Jabuka " with its space.
        k = roba(rec).name.view().substr(0, 7);
        keys.push_back(k);
    });
    out += CheckOne<int>("Robapk.idx", m.PackageIndex(), m.FileRef(), [&](const char* rec, auto& keys) {
        // An article with base article 0 yields no key, so it must be absent from this index.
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

// The order matters: the year is opened first, the company exists before its premises, and the tax
// rates need the location set just above them.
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

// Staging and posting share one CRop, because PostDocument is given no lines and works from those
// staged in the object.
uint32_t PostTurnover(CRobaSet& goods, const std::vector<TurnoverLine>& lines, int16_t kind, int32_t date,
                      int docRecNo) {
    CRop turnover(goods.GetLocation());
    StageLines(turnover, lines);
    return turnover.PostDocument(docRecNo, MLib::DTime::FromValue(date), kind, goods);
}

}  // namespace testing_support
