/*
 * Turns the path of the accounting database into a company and premises, and carries the page's
 * values from the record and back. Init copies the record and runs Refresh, which tests the path,
 * loads the companies and lets ChooseCompany and then ChoosePremises settle the numbers; browsing
 * or choosing again alters a value and runs Refresh once more. Apply writes the values back and,
 * when validating, judges them by what the last Refresh left in keptUnchecked_, premisesConfigured
 * and the record's maxRegisters, so Refresh has to follow a change of path or choice.
 */
#include "register_app/settings/RegisterPage.h"

#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/msgbox.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/SettingsLink.h"

namespace settings {

namespace {

constexpr char16_t kNoRegistryPath[] =
    u"Nije pronađena putanja do knjigovodstvene baze Vesbo u registry bazi.\n"
    u"Potrebno je da se putanja ručno unese ukoliko baza postoji na ovom ili na nekom drugom računaru u mreži. "
    u"U protivnom potrebno je da se prvo instalira Vesbo i konfiguriše za prodaju preko fiskalne kase.";
constexpr char16_t kRegistryPathTaken[] =
    u"Putanja do knjigovodstvene baze Vesbo je uzeta iz registry baze.\n"
    u"Ukoliko se baza nalazi na drugoj putanji potrebno je da se ručno unese.";
constexpr char16_t kDatabaseNotFound[] = u"Knjigovodstvena baza podataka nije pronađena na putanji.";
constexpr char16_t kPathNotStorable[] = u"Putanja mora biti latinicom i kraća od 240 znakova.";
constexpr char16_t kNoCompany[] =
    u"Nije pronađeno ni jedno konfigurisano preduzeće u Vesbo bazi.\n"
    u"Potrebno je da se u Vesbou otvori preduzeće sa poslovnim objektom konfigurisanim za prodaju preko fiskalne "
    u"kase.";
constexpr char16_t kNoActivePremises[] =
    u"Nije pronađen ni jedan konfigurisan poslovni objekat.\n"
    u"Potrebno je da se u Vesbou otvori poslovni objekat i konfiguriše za prodaju preko fiskalne kase.";
constexpr char16_t kNoRegisterPremises[] =
    u"Nije pronađen ni jedan poslovni objekat konfigursan za prodaju preko fiskalne kase.\n"
    u"Potrebno je da se u Vesbou poslovni objekat konfiguriše kao takav.";
constexpr char16_t kNotLinked[] = u"Trob nije povezana sa bazom Vesboa.";
constexpr char16_t kPremisesNotForRegisters[] =
    u"Baza prodajnog objekata nije konfigurisana za prodaju preko registar trob.";
constexpr char16_t kAboveMaximum[] = u"Trob ima broj koji je veći od zadatog maksimalnog broja trob.";

}  // namespace

// With year 2024, "D:\Data" becomes "D:\Data\2024", while "D:\Data\2024" stays as it is. The
// trailing separator goes first so that the last name compared is the folder's own.
std::u16string YearFolderOf(const std::u16string& folder, int businessYear) {
    MLib::MPath path(folder);
    path.RemoveTrailingSeparator();
    std::u16string last;
    path.GetFileName(last);
    const std::string year = std::to_string(businessYear);
    if (last != std::u16string(year.begin(), year.end()))
        path.Append(std::u16string(year.begin(), year.end()));
    return path.Text();
}

RegisterPage::RegisterPage(CTrobConf& conf, CAcctDbContext& context, SettingsLink& link, NoticeSink notice)
    : conf_(conf), context_(context), link_(link), notice_(std::move(notice)) {}

// With an empty sink the notice is dropped, so the logic also runs with nothing to show it.
void RegisterPage::Notice(int control, unsigned title, int icon, std::u16string text) {
    if (notice_)
        notice_({control, title, icon, std::move(text)});
}

void RegisterPage::Init() {
    const ConfRecord& rec = conf_.rec;
    values.registerNo = rec.registerNo;
    values.company = rec.companyId;
    values.premises = rec.premisesId;
    values.path = rec.accountingPath.get();
    // Mode 1 sets only the automatic quantity, mode 2 sets both checks; Apply folds them back into
    // the same numbers.
    values.autoQuantity = rec.quantityMode > 0;
    values.prefixOnly = rec.quantityMode == 2;
    values.scannerPrefix = rec.scannerPrefix;
    values.logDays = rec.logDays;
    values.printCashier = rec.printCashier;
    values.printGtin = rec.printGtin;
    // Must be set before Refresh: KeepsStoredChoice compares against it, and a database missing at
    // opening would otherwise clear the stored company and premises.
    openedPath_ = values.path;
    Refresh(false);
}

void RegisterPage::DatabaseMissing(bool quiet) {
    // Kept premises were not checked against any database, so a validating Apply refuses them
    // through this flag. With premises 0 there is nothing kept to guard.
    keptUnchecked_ = KeepsStoredChoice() && values.premises != 0;
    if (!KeepsStoredChoice()) {
        values.company = 0;
        values.premises = 0;
    }
    if (!quiet && !values.path.empty())
        Notice(kPathText, kTitleError, kIconError, kDatabaseNotFound);
}

// Everything derived is cleared first, so that the early returns below leave no name, button or
// flag from an earlier database.
void RegisterPage::Refresh(bool quiet) {
    companyButton = false;
    premisesButton = false;
    companyName.clear();
    premisesName.clear();
    premisesConfigured = 0;
    keptUnchecked_ = false;

    // The registry is asked once at most, on the first Refresh and only when the record held no
    // path.
    if (firstTime_) {
        firstTime_ = false;
        if (values.path.empty()) {
            const std::u16string fromRegistry = link_.AccountingPathFromRegistry();
            if (!fromRegistry.empty() && !CTrobConf::IsStorableAccountingPath(fromRegistry))
                Notice(kPathText, kTitleError, kIconError, kPathNotStorable);
            else if (fromRegistry.empty())
                MsgBox(kNoRegistryPath, MB_ICONWARNING);
            else {
                // This path differs from the empty one the page opened with, so if its database is
                // missing the company and premises are cleared, not kept.
                values.path = fromRegistry;
                MsgBox(kRegistryPathTaken, MB_ICONWARNING);
            }
        }
    }

    if (!link_.IsReachable(values.path)) {
        DatabaseMissing(quiet);
        return;
    }
    try {
        context_.SetDatabaseFolder(values.path);
        context_.GetCompanies().Load();
        const CMnCfg& cfg = context_.GetMnCfg();
        // A switch of 0 puts the fixed company and premises over the page's own, a choice just
        // cleared included. A fixed number of 0 still leads to a selection below.
        if (cfg.GetJournalSwitch() == 0) {
            values.company = cfg.GetFixedCompany();
            values.premises = cfg.GetFixedPremises();
        }
        if (!ChooseCompany())
            return;
        ChoosePremises();
    } catch (const MLib::FileError&) {
        // An unreadable database is one that is not there: the stored choice
        // stays, and the balloon says so.
        companyName.clear();
        premisesName.clear();
        // The failure may come after a name or button was already set, so they are cleared again
        // before the case is treated as a missing database.
        companyButton = premisesButton = false;
        premisesConfigured = 0;
        DatabaseMissing(quiet);
    }
}

// False ends Refresh before the premises are looked at. An empty company list skips the selection
// and goes on with the number already held.
bool RegisterPage::ChooseCompany() {
    const CPreduzeceList& companies = context_.GetCompanies();
    if (companies.GetCount() > 0) {
        std::vector<int> sorted;
        companies.GetSortedIndexes(sorted);
        std::vector<int> configured;
        for (int n : sorted)
            if (companies.GetAt(n).HasName())
                configured.push_back(n);
        if (configured.empty()) {
            Notice(kPathText, kTitleNotice, kIconInformation, kNoCompany);
            return false;
        }
        // A single named company replaces the number held, even a different one; with several, the
        // number held stays and the button allows another choice.
        if (configured.size() == 1)
            values.company = configured.front();
        else
            companyButton = true;
        if (values.company == 0) {
            values.company = context_.SelectCompany();
            if (values.company == 0)
                return false;
        }
    }
    // The premises may still be 0 or the stored ones here; ChoosePremises sets the pair again once
    // they are settled.
    context_.SetCompanyAndPremises(values.company, values.premises);
    companyName = MLib::Cp1250ToUtf16(context_.GetCompanies().GetCurrent().GetName());
    return true;
}

void RegisterPage::ChoosePremises() {
    const CObjekatList& list = context_.GetPremisesList();
    std::vector<int> sorted;
    list.GetSortedIndexes(sorted);
    // Kept apart from the configured list so the notice can tell premises that do not exist from
    // premises not set up for registers.
    bool anyActive = false;
    std::vector<int> configured;
    for (int n : sorted) {
        const CObjekat& p = list.GetPremises(n);
        if (!p.HasCode())
            continue;
        anyActive = true;
        if (p.IsSetUpForRegisters())
            configured.push_back(n);
    }
    if (!anyActive) {
        Notice(kCompanyText, kTitleNotice, kIconInformation, kNoActivePremises);
        return;
    }
    if (configured.empty()) {
        Notice(kCompanyText, kTitleNotice, kIconInformation, kNoRegisterPremises);
        return;
    }
    // The only configured premises win over the number held. Among several, the button is offered
    // only when the accounting configuration fixes none.
    if (configured.size() == 1)
        values.premises = configured.front();
    else
        premisesButton = context_.GetMnCfg().GetFixedPremises() == 0;
    if (values.premises == 0) {
        values.premises = context_.SelectPremises(0, 1);
        // When nothing is selected, the record's premises return: choosing again zeroes only the
        // page's value, so the record still has the earlier number.
        if (values.premises == 0)
            values.premises = conf_.rec.premisesId;
        if (values.premises == 0)
            return;
    }
    context_.SetCompanyAndPremises(values.company, values.premises);
    const CObjekat& current = context_.GetPremisesList().GetCurrent();
    premisesName = current.GetDisplayName();
    // Premises held from the record or fixed by the configuration may not be among the configured
    // ones, so the current ones are tested themselves; 0 makes a validating Apply refuse.
    premisesConfigured = current.IsSetUpForRegisters() ? CObjekat::kOptionForRegisters : 0;
    // Goes into the record at once, not at Apply, which later checks the register number against
    // it.
    conf_.rec.maxRegisters = static_cast<int16_t>(current.GetMaxRegisterNumber());
}

void RegisterPage::Browse() {
    const auto picked = sys::pickFolder(u"Folder knjigovodstvene baze", values.path);
    if (!picked) {
        // Quiet mutes only the notice of a missing database; those about companies and premises
        // still appear.
        Refresh(true);
        return;
    }
    const std::u16string path = YearFolderOf(*picked, conf_.businessYear);
    if (!CTrobConf::IsStorableAccountingPath(path)) {
        Notice(kPathText, kTitleError, kIconError, kPathNotStorable);
        return;
    }
    values.path = path;
    Refresh(false);
}

void RegisterPage::ChooseCompanyAgain() {
    // Stays set for the life of the page: from here on, a missing database clears the choice
    // instead of keeping it.
    choiceAsked_ = true;
    values.company = 0;
    values.premises = 0;
    Refresh(false);
}

void RegisterPage::ChoosePremisesAgain() {
    choiceAsked_ = true;
    values.premises = 0;
    Refresh(false);
}

void RegisterPage::QuantityChecksChanged() {
    // The order matters: clearing the automatic quantity clears prefix-only, and the second test
    // then zeroes the prefix in the same call.
    if (!values.autoQuantity)
        values.prefixOnly = 0;
    if (!values.prefixOnly)
        values.scannerPrefix = 0;
}

int RegisterPage::Apply(bool validate, bool checksPassed, std::optional<PageNotice>* refusal) {
    ConfRecord& rec = conf_.rec;
    // The record is written before any check, so a refusal leaves it changed; SettingsOk then
    // brings the snapshot back.
    rec.complete = 0;
    rec.registerNo = values.registerNo;
    rec.companyId = values.company;
    rec.premisesId = values.premises;
    // The page takes only storable paths; one that came otherwise stays as
    // the record holds it.
    if (CTrobConf::IsStorableAccountingPath(values.path))
        rec.accountingPath.setRaw(MLib::Utf16ToCp1250(values.path));
    rec.quantityMode = values.prefixOnly ? 2 : values.autoQuantity ? 1 : 0;
    // Only the low byte is stored: 300 would become 44.
    rec.scannerPrefix = static_cast<uint8_t>(values.scannerPrefix & 0xFF);
    rec.logDays = values.logDays;
    rec.printCashier = static_cast<int16_t>(values.printCashier);
    rec.printGtin = static_cast<int16_t>(values.printGtin);
    if (!validate)
        return 0;
    // Answers -1 without filling the refusal, as does a failed Connect below.
    if (!checksPassed)
        return -1;
    auto refuse = [&](int control, const char16_t* text) {
        if (refusal)
            *refusal = PageNotice{control, kTitleError, kIconError, text};
        return -1;
    };
    // Comes before Connect, so a choice kept without its database is refused before the link is
    // tried.
    if (keptUnchecked_)
        return refuse(kPathText, kDatabaseNotFound);
    if (link_.Connect(false) == -1)
        return -1;
    if (values.premises == 0)
        return refuse(kPathText, kNotLinked);
    if (!premisesConfigured)
        return refuse(kPremisesText, kPremisesNotForRegisters);
    // A maximum of 0 sets no limit. With 5, register 5 passes and 6 is refused.
    if (rec.maxRegisters > 0 && values.registerNo > rec.maxRegisters)
        return refuse(kRegisterNoEdit, kAboveMaximum);
    return 0;
}

}  // namespace settings
