#pragma once
// The register page's logic (dialog 148): which accounting database,
// company and premises the register belongs to, its number, the automatic
// quantity and the log and print switches. The page fills its controls from
// the values here and back; everything it decides lives here.
//
// While the path is the one the record held when the page opened and no
// choice was asked for again, a database that cannot be reached or read
// keeps the stored company and premises: a share that is briefly down must
// not leave the register without them once the record is saved.
#include <optional>
#include <string>

#include "register_app/settings/PageNotice.h"

class CAcctDbContext;
class CTrobConf;
class SettingsLink;

namespace settings {

enum RegisterPageControl {
    kPathText = 1180,
    kBrowseButton = 1181,
    kCompanyText = 1182,
    kCompanyButton = 1183,
    kPremisesText = 1184,
    kPremisesButton = 1185,
    kRegisterNoEdit = 1186,
    kAutoQuantityCheck = 1187,
    kPrefixOnlyCheck = 1188,
    kPrefixEdit = 1189,
    kPrintCashierCheck = 1190,
    kPrintGtinCheck = 1191,
    kLogDaysEdit = 1199,
};

struct RegisterPageValues {
    short registerNo = 1;
    short scannerPrefix = 0;
    int company = 0;
    int premises = 0;
    std::u16string path;
    int autoQuantity = 0;
    int prefixOnly = 0;
    int logDays = 14;
    int printCashier = 1;
    int printGtin = 1;
};

class RegisterPage {
public:
    RegisterPage(CTrobConf& conf, CAcctDbContext& context, SettingsLink& link, NoticeSink notice);

    // The values from the record, then Refresh (not quiet).
    void Init();
    // Finds the database, company and premises for the current values.
    void Refresh(bool quiet);
    // The folder picker; a folder not named by the business year gets it
    // appended.
    void Browse();
    void ChooseCompanyAgain();
    void ChoosePremisesAgain();
    // Clearing 1187 clears 1188; clearing 1188 sets the prefix to 0.
    void QuantityChecksChanged();

    // Writes the values into the record (complete cleared). Not validating:
    // 0. Validating: -1 when the checks failed, when the link refuses, or
    // with the refusal to show beside its control.
    int Apply(bool validate, bool checksPassed, std::optional<PageNotice>* refusal);

    bool PrefixOnlyEnabled() const { return values.autoQuantity != 0; }
    bool PrefixEnabled() const { return values.prefixOnly != 0; }

    RegisterPageValues values;
    std::u16string companyName;
    std::u16string premisesName;
    bool companyButton = false;
    bool premisesButton = false;
    int premisesConfigured = 0;

private:
    bool KeepsStoredChoice() const { return values.path == openedPath_ && !choiceAsked_; }
    void DatabaseMissing(bool quiet);
    bool ChooseCompany();
    void ChoosePremises();
    void Notice(int control, unsigned title, int icon, std::u16string text);

    CTrobConf& conf_;
    CAcctDbContext& context_;
    SettingsLink& link_;
    NoticeSink notice_;
    bool firstTime_ = true;
    std::u16string openedPath_;
    bool choiceAsked_ = false;
    // The last Refresh reached no database and kept the stored choice.
    bool keptUnchecked_ = false;
};

// The picker's folder as the accounting path: the business year appended
// unless the last name is that year already.
std::u16string YearFolderOf(const std::u16string& folder, int businessYear);

}  // namespace settings
