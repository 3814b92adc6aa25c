#pragma once
// Records of an accounting-database year written through the project's own
// record sets, as the back office writes them: companies, premises, tax
// rates, units, goods, partners and their debts. The demo seeder and the
// tests' accounting fixture both build their years with these, so the
// register reads in tests what it reads on the demo's data. Company,
// premises, tax, unit and goods texts are code page 1250 bytes, stored as
// given; partner and debt texts are UTF-8.
#include <cstdint>
#include <functional>
#include <string>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CRobaSet.h"
#include "foundation/recset/DataLocation.h"

struct OBJEKAT;

namespace acct_build {

struct CompanyTexts {
    const char* name = "";
    const char* name1 = "";
    const char* name2 = "";
    const char* taxNumber = "";
    const char* bankAccount = "";
};
// A new company of the year folder; its number.
int AddCompany(const std::u16string& yearFolder, const CompanyTexts& texts);

struct PremisesTexts {
    const char* name = "";
    int kind = 0;
    int optionBits = CObjekat::kOptionForRegisters;
    const char* code = "";
};
// Reloads the context's companies first, so the premises takes the
// company's texts; more fills the record's other fields before it is saved.
int AddPremises(CAcctDbContext& context, const std::u16string& yearFolder, int company, const PremisesTexts& texts,
                const std::function<void(OBJEKAT&)>& more = {});

struct TaxRateSpec {
    int group;  // the label's place in " АГДЂЕЖИЈК"
    float rate;
    int type = 0;
    const char* name = "";
    bool deleted = false;
};
// Appended (a deleted one stays as a blank record); its record number.
int AddTaxRate(const DataLocation& location, const TaxRateSpec& spec);
int AddUnit(const DataLocation& location, const char* unit);

struct ArticleSpec {
    const char* code;
    const char* name = "";
    const char* unit = "kom";
    int tax = 0;
    double price = 0;
    double stock = 0;
    int baseMaster = 0;  // a package of this master record
    float packageCount = 1;
};
// A new article carried by the set's premises; its premises record number.
int AddArticle(CRobaSet& goods, const ArticleSpec& spec);

// The company's folder made; needs-premises off, as the partner tables use it.
DataLocation PartnerLocation(const std::u16string& yearFolder, int company, int premises = 0);

struct PartnerTexts {
    const char* name = "";
    const char* place = "";
    const char* code = "";   // a customer's consumer-card number
    const char* id = "";     // "kind:identification"
    int16_t flags = 0;       // 0x08 or 0x10: a customer the registers copy
    int32_t number = 0;
    int32_t group = 0;
    double limit = 0;        // the card's limit
};
// A new master with its company record, written through CKomitent; the
// company record number.
int AddPartner(const DataLocation& location, const PartnerTexts& texts);
// A company record of another company for an existing master.
int AddCompanyRecord(const DataLocation& location, int master, const PartnerTexts& texts);

struct DebtTexts {
    int32_t partner = 0;
    int16_t kind = -998;
    int32_t document = 0;
    double amount = 0;
    int32_t date = 0;  // 0: the default document date
    int premises = 0;
    const char* text = "";
};
// A new customer debt written as the register posting writes it (code 4);
// its record number.
int AddCustomerDebt(const DataLocation& location, const DebtTexts& debt);

}  // namespace acct_build
