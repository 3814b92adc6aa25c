// The register page's logic over a real accounting year: which company and
// premises it finds, what it keeps when the database is away, and what a
// validated apply refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "foundation/mlib/Cp1250.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/RegisterPage.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/register_app/settings/SettingsFakes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

using namespace settings;
using settings_test::FakeLink;
using testing_support::AcctDbYear;

constexpr char16_t kNotFound[] = u"Knjigovodstvena baza podataka nije pronađena na putanji.";

// Writes the company record's journal switch and fixed company and
// premises, as the back office does.
void SetFixedChoice(const std::filesystem::path& yearFolder, int company, int premises) {
    // Opened for reading and writing without truncation, so only the first bytes are replaced and
    // the rest of the company record stays. This mode does not create a file: the database must
    // have been opened before.
    std::fstream f(yearFolder / "MnCfg.dat", std::ios::in | std::ios::out | std::ios::binary);
    // Four 32-bit values, 16 bytes from the start of the file: the company lands at offset 8, the
    // premises at offset 12.
    const int32_t values[] = {0, 2025, company, premises};
    f.write(reinterpret_cast<const char*>(values), sizeof values);
}

class RegisterPageTest : public ::testing::Test {
protected:
    RegisterPageTest() {
        std::filesystem::create_directories(sys::toUtf8(db.DataFolder()));
        db.Open();
    }

    CTrobConf& Conf() {
        // Built on first use, so a test can arrange the folder before the configuration is loaded
        // from it. Later calls return the same object.
        if (!conf)
            conf.emplace(db.DataFolder());
        return *conf;
    }

    RegisterPage& Page() {
        // Also built on first use, and from Conf(): whatever a test wants Init to find, such as a
        // stored path or a registry entry, has to be in place by the time Init runs. The callback
        // gathers the notices in order.
        if (!page)
            page.emplace(Conf(), db.Context(), link, [this](const PageNotice& n) { notices.push_back(n); });
        return *page;
    }

    // The record points at the database, with a company and a premises.
    void StoreChoice(int company, int premises, const std::u16string& path) {
        Conf().rec.companyId = company;
        Conf().rec.premisesId = premises;
        // The record takes the path as CP1250 bytes, so it is converted first. Nothing is saved:
        // the page works on the same record in memory.
        Conf().rec.accountingPath.setRaw(MLib::Utf16ToCp1250(path));
    }

    std::vector<std::u16string> NoticeTexts() const {
        std::vector<std::u16string> out;
        for (const auto& n : notices)
            out.push_back(n.text);
        return out;
    }

    conf_test::ScopedRegisterSettings settings;
    AcctDbYear db{2025, "2025"};
    FakeLink link;
    testing_support::ScriptedPresenter boxes;
    std::optional<CTrobConf> conf;
    std::optional<RegisterPage> page;
    std::vector<PageNotice> notices;
};

TEST_F(RegisterPageTest, EmptyPathWithoutRegistryEntryWarnsOnceAndChoosesNothing) {
    boxes.answerBox(IDOK);
    Page().Init();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test; the rest of the
    // message is left open.
    EXPECT_EQ(boxes.boxes[0].text.rfind(u"Nije pronađena putanja do knjigovodstvene baze Vesbo", 0), 0u);
    EXPECT_EQ(boxes.boxes[0].type & 0xF0, MB_ICONWARNING);
    EXPECT_EQ(Page().values.company, 0);
    EXPECT_EQ(Page().values.premises, 0);
    EXPECT_TRUE(notices.empty());  // no path: nothing to say beside it

    // A later refresh meets the same empty path but must not repeat the warning: the box count
    // stays 1.
    Page().Refresh(false);
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

TEST_F(RegisterPageTest, RegistryPathIsTakenWithItsNotice) {
    db.AddPremises(db.AddCompany({"Prodavnica"}), {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    // Set before Page() runs Init, which asks the link for a path because the record has none.
    link.registryPath = db.YearFolder();
    boxes.answerBox(IDOK);
    Page().Init();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text.rfind(u"Putanja do knjigovodstvene baze Vesbo je uzeta iz registry baze.", 0), 0u);
    EXPECT_EQ(Page().values.path, db.YearFolder());
    EXPECT_EQ(Page().values.company, 1);
}

TEST_F(RegisterPageTest, SingleConfiguredCompanyAndPremisesAreTakenWithoutAChoice) {
    const int company = db.AddCompany({"Prodavnica"});
    // Without the option bit it does not count as a candidate, which leaves one premises to take
    // although the company has two.
    db.AddPremises(company, {"Magacin", 0, 0, "M"});  // active, not for registers
    const int shop = db.AddPremises(company, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    int choices = 0;
    // Both choosers only count: if the page asked, choices would leave 0 and the returned answer
    // would choose nothing.
    ScopedCompanyChooser noCompany([&](const CAcctDbContext&) { return ++choices, 0; });
    ScopedPremisesChooser noPremises([&](const CAcctDbContext&, int, int) { return ++choices, std::optional<int>(); });
    StoreChoice(0, 0, db.YearFolder());

    Page().Init();
    EXPECT_EQ(Page().values.company, company);
    EXPECT_EQ(Page().values.premises, shop);
    EXPECT_EQ(Page().companyName, u"Prodavnica");
    EXPECT_EQ(Page().premisesName, u"Radnja 1");
    EXPECT_FALSE(Page().companyButton);
    EXPECT_FALSE(Page().premisesButton);
    EXPECT_NE(Page().premisesConfigured, 0);
    EXPECT_EQ(choices, 0);
    EXPECT_TRUE(notices.empty());
}

TEST_F(RegisterPageTest, SeveralCompaniesAndPremisesAreChosenAndTheButtonsEnabled) {
    db.AddCompany({"Alfa"});
    const int beta = db.AddCompany({"Beta"});
    db.AddPremises(beta, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    const int second = db.AddPremises(beta, {"Radnja 2", 0, CObjekat::kOptionForRegisters, "R2"});
    std::vector<std::pair<int, int>> premisesAsked;
    ScopedCompanyChooser chooseBeta([&](const CAcctDbContext&) { return beta; });
    ScopedPremisesChooser chooseSecond([&](const CAcctDbContext&, int preselected, int flags) {
        premisesAsked.emplace_back(preselected, flags);
        return std::optional<int>(second);
    });
    StoreChoice(0, 0, db.YearFolder());

    Page().Init();
    EXPECT_EQ(Page().values.company, beta);
    EXPECT_EQ(Page().values.premises, second);
    EXPECT_TRUE(Page().companyButton);
    EXPECT_TRUE(Page().premisesButton);
    EXPECT_EQ(premisesAsked, (std::vector<std::pair<int, int>>{{0, 1}}));
}

TEST_F(RegisterPageTest, WhatIsNotConfiguredIsSaidBesideItsField) {
    // The notice goes beside the field whose value led nowhere: a path without a usable company is
    // marked at the path, a company without usable premises at the company. An empty code makes a
    // premises inactive, and an option value of 0 keeps an active one from registers.
    struct Case {
        const char* name;
        const char* companyName;
        int optionBits;
        const char* code;
        int control;
        const char16_t* starts;
    } cases[] = {
        {"company without a name", "", CObjekat::kOptionForRegisters, "R1", kPathText,
         u"Nije pronađeno ni jedno konfigurisano preduzeće"},
        {"no active premises", "Prodavnica", CObjekat::kOptionForRegisters, "", kCompanyText,
         u"Nije pronađen ni jedan konfigurisan poslovni objekat."},
        {"active premises not for registers", "Prodavnica", 0, "R1", kCompanyText,
         u"Nije pronađen ni jedan poslovni objekat konfigursan"},
    };
    for (const auto& c : cases) {
        // A database of its own per case; a shared one would collect the companies of earlier rows
        // and change what is found.
        AcctDbYear year{2025, "2025"};
        std::filesystem::create_directories(sys::toUtf8(year.DataFolder()));
        year.Open();
        year.AddPremises(year.AddCompany({c.companyName}), {"Radnja", 0, c.optionBits, c.code});
        CTrobConf local(year.DataFolder());
        local.rec.accountingPath.setRaw(MLib::Utf16ToCp1250(year.YearFolder()));
        std::vector<PageNotice> seen;
        RegisterPage p(local, year.Context(), link, [&](const PageNotice& n) { seen.push_back(n); });
        p.Init();
        ASSERT_EQ(seen.size(), 1u) << c.name;
        EXPECT_EQ(seen[0].control, c.control) << c.name;
        EXPECT_EQ(seen[0].title, kTitleNotice) << c.name;
        EXPECT_EQ(seen[0].icon, kIconInformation) << c.name;
        EXPECT_EQ(seen[0].text.rfind(c.starts, 0), 0u) << c.name;
        EXPECT_EQ(p.values.premises, 0) << c.name;
    }
}

TEST_F(RegisterPageTest, TheFixedCompanyAndPremisesOfTheCompanyRecordWin) {
    db.AddCompany({"Alfa"});
    const int beta = db.AddCompany({"Beta"});
    db.AddPremises(beta, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    const int second = db.AddPremises(beta, {"Radnja 2", 0, CObjekat::kOptionForRegisters, "R2"});
    // Written once both ids are known and before Init reads the company record. No chooser is
    // installed: with two companies and two premises, the fixed values have to settle the choice.
    SetFixedChoice(db.YearPath(), beta, second);
    StoreChoice(0, 0, db.YearFolder());

    Page().Init();
    EXPECT_EQ(Page().values.company, beta);
    EXPECT_EQ(Page().values.premises, second);
    EXPECT_TRUE(Page().companyButton);
    EXPECT_FALSE(Page().premisesButton);  // a fixed premises offers no other
}

// The share is away: the stored company and premises stay, through a
// tab change's apply, and a validated apply refuses instead of checking.
TEST_F(RegisterPageTest, AnUnreachableStoredPathKeepsTheStoredChoice) {
    const auto away = db.dir.path() / "renamed-away";
    StoreChoice(3, 4, sys::fromUtf8((away / "2025").string()));

    Page().Init();
    EXPECT_EQ(Page().values.company, 3);
    EXPECT_EQ(Page().values.premises, 4);
    EXPECT_EQ(NoticeTexts(), std::vector<std::u16string>{kNotFound});
    EXPECT_EQ(notices[0].control, kPathText);

    // Without validation the apply stores the kept values and succeeds, so moving between tabs
    // cannot wipe the choice while the database is away.
    EXPECT_EQ(Page().Apply(false, true, nullptr), 0);
    EXPECT_EQ(int(Conf().rec.companyId), 3);
    EXPECT_EQ(int(Conf().rec.premisesId), 4);

    std::optional<PageNotice> refusal;
    EXPECT_EQ(Page().Apply(true, true, &refusal), -1);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->control, kPathText);
    EXPECT_EQ(refusal->text, kNotFound);
    // The path is refused before the link is asked to connect.
    EXPECT_TRUE(link.connects.empty());
}

TEST_F(RegisterPageTest, AnUnreadableCompanyRecordKeepsTheStoredChoiceWithoutAnException) {
    // Conf() is built here, before reads begin to fail, so only the page meets the faults.
    StoreChoice(3, 4, db.YearFolder());
    // Declining the retry lets the failed read end, and the empty sleeper removes any wait between
    // attempts.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast([](int) {});
    // From the first read onwards calls fail with EIO, so a repeated attempt cannot succeed
    // either.
    testing_support::ScopedFileFaults unreadable(testing_support::FileCall::Read, 1, EIO,
                                                 testing_support::FaultRepeat::FromThenOn);
    std::vector<std::u16string> reports;
    sys::ScopedErrorReporter quiet([&](const std::u16string& t) { reports.push_back(t); });

    EXPECT_NO_THROW(Page().Init());
    EXPECT_EQ(Page().values.company, 3);
    EXPECT_EQ(Page().values.premises, 4);
    EXPECT_TRUE(Page().companyName.empty());
    EXPECT_EQ(NoticeTexts(), std::vector<std::u16string>{kNotFound});
}

TEST_F(RegisterPageTest, ANewPathOrAChoiceAskedAgainClearsWhatTheDatabaseCannotConfirm) {
    const auto away = sys::fromUtf8((db.dir.path() / "away" / "2025").string());
    StoreChoice(3, 4, away);
    Page().Init();
    ASSERT_EQ(Page().values.premises, 4);

    // Asking again drops the stored ids first; with the database away nothing can replace them, so
    // both end at 0.
    Page().ChooseCompanyAgain();
    EXPECT_EQ(Page().values.company, 0);
    EXPECT_EQ(Page().values.premises, 0);

    std::optional<PageNotice> refusal;
    EXPECT_EQ(Page().Apply(true, true, &refusal), -1);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->text, u"Trob nije povezana sa bazom Vesboa.");
}

TEST_F(RegisterPageTest, TheRegisterNumberIsHeldToThePremisesMaximumWhenThereIsOne) {
    // A maximum of 0 means no limit, so 7 passes. With 3 the limit is inclusive: register 3 passes
    // and 4 is refused.
    struct Case {
        int maximum, registerNo;
        int want;
    } cases[] = {{0, 7, 0}, {3, 3, 0}, {3, 4, -1}};
    const int company = db.AddCompany({"Prodavnica"});
    db.AddPremises(company, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    StoreChoice(0, 0, db.YearFolder());
    Page().Init();
    ASSERT_NE(Page().values.premises, 0);
    for (const auto& c : cases) {
        Conf().rec.maxRegisters = static_cast<int16_t>(c.maximum);
        Page().values.registerNo = static_cast<short>(c.registerNo);
        std::optional<PageNotice> refusal;
        EXPECT_EQ(Page().Apply(true, true, &refusal), c.want) << c.maximum << " " << c.registerNo;
        if (c.want == 0) {
            EXPECT_FALSE(refusal);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->control, kRegisterNoEdit);
            EXPECT_EQ(refusal->text, u"Trob ima broj koji je veći od zadatog maksimalnog broja trob.");
        }
    }
}

TEST_F(RegisterPageTest, AValidatedApplyAsksTheLinkAndThePremises) {
    const int company = db.AddCompany({"Prodavnica"});
    const int premises = db.AddPremises(company, {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    StoreChoice(company, premises, db.YearFolder());
    Page().Init();

    link.connectAnswer = -1;
    std::optional<PageNotice> refusal;
    EXPECT_EQ(Page().Apply(true, true, &refusal), -1);
    EXPECT_FALSE(refusal);  // the link showed its own message
    EXPECT_EQ(link.connects, std::vector<bool>{false});

    link.connectAnswer = 0;
    // The second flag reports an earlier range check as failed, so the apply returns before the
    // link is asked and connects stays at one entry.
    EXPECT_EQ(Page().Apply(true, false, &refusal), -1);  // a range check failed
    EXPECT_EQ(link.connects.size(), 1u);

    // Cleared by hand after Init had found the premises usable. The link accepts by now, so the
    // refusal can only come from this check.
    Page().premisesConfigured = 0;
    EXPECT_EQ(Page().Apply(true, true, &refusal), -1);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->control, kPremisesText);

    Page().premisesConfigured = CObjekat::kOptionForRegisters;
    refusal.reset();
    EXPECT_EQ(Page().Apply(true, true, &refusal), 0);
    // A successful page leaves the record incomplete; finishing it belongs to the dialog's OK.
    EXPECT_EQ(int(Conf().rec.complete), 0);
    EXPECT_EQ(int(Conf().rec.premisesId), premises);
}

TEST_F(RegisterPageTest, TheQuantityChecksFollowEachOther) {
    // Mode 0 is neither check, 1 the automatic quantity, 2 the prefix restriction on top of it. In
    // the second row the stored mode is 1 and both checks are on with prefix 13, which gives 2; in
    // the third, clearing the first check takes the second and the prefix with it, which gives 0.
    struct Case {
        int stored;
        int autoQuantity, prefixOnly, prefix;  // after the clicks
        int wantAuto, wantPrefixOnly, wantPrefix, wantMode;
    } cases[] = {
        {0, 1, 0, 0, 1, 0, 0, 1},
        {1, 1, 1, 13, 1, 1, 13, 2},
        {2, 0, 1, 13, 0, 0, 0, 0},  // clearing 1187 clears 1188 and the prefix
        {2, 1, 0, 13, 1, 0, 0, 1},  // clearing 1188 sets the prefix to 0
    };
    boxes.answerBox(IDOK);
    Page().Init();
    for (const auto& c : cases) {
        Conf().rec.quantityMode = static_cast<int16_t>(c.stored);
        Page().values.autoQuantity = c.autoQuantity;
        Page().values.prefixOnly = c.prefixOnly;
        Page().values.scannerPrefix = static_cast<short>(c.prefix);
        Page().QuantityChecksChanged();
        EXPECT_EQ(Page().values.autoQuantity, c.wantAuto);
        EXPECT_EQ(Page().values.prefixOnly, c.wantPrefixOnly);
        EXPECT_EQ(Page().values.scannerPrefix, c.wantPrefix);
        // Each control depends on the one before: the prefix check needs automatic quantity, the
        // prefix field needs the prefix check.
        EXPECT_EQ(Page().PrefixOnlyEnabled(), c.wantAuto != 0);
        EXPECT_EQ(Page().PrefixEnabled(), c.wantPrefixOnly != 0);
        Page().Apply(false, true, nullptr);
        EXPECT_EQ(int(Conf().rec.quantityMode), c.wantMode);
        EXPECT_EQ(int(Conf().rec.scannerPrefix), c.wantPrefix);
    }
}

TEST_F(RegisterPageTest, ThePickerGivesTheBusinessYearFolder) {
    const auto root = sys::fromUtf8((db.dir.path() / "vesbo").string());
    // Empty stands for a cancelled picker; the callback refers to this variable, so the test
    // changes the answer by assigning to it.
    std::optional<std::u16string> picked;
    std::u16string openedAt;
    sys::ScopedFolderPicker picker([&](const std::u16string& title, const std::u16string& start) {
        EXPECT_EQ(title, u"Folder knjigovodstvene baze");
        openedAt = start;
        return picked;
    });
    db.AddPremises(db.AddCompany({"Prodavnica"}), {"Radnja 1", 0, CObjekat::kOptionForRegisters, "R1"});
    boxes.answerBox(IDOK);
    Page().Init();

    // The root, the root with a trailing slash and the year folder itself all have to lead to the
    // year folder, so picking a folder that already is the right one must not append the year
    // again.
    for (const auto& chosen : {root, root + u"/", db.YearFolder()}) {
        picked = chosen;
        Page().Browse();
        EXPECT_EQ(Page().values.path, db.YearFolder()) << sys::toUtf8(chosen);
        EXPECT_EQ(Page().values.company, 1);
    }
    // From the last round: the earlier ones had already set the path.
    EXPECT_EQ(openedAt, db.YearFolder());  // the picker opens where the path points now

    notices.clear();
    // CP1250 has no Cyrillic letters, so the record could not hold this path; the page keeps the
    // old one and says why beside the field.
    picked = root + u"/Књиговодство";
    Page().Browse();
    EXPECT_EQ(Page().values.path, db.YearFolder());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].control, kPathText);
    EXPECT_EQ(notices[0].text, u"Putanja mora biti latinicom i kraća od 240 znakova.");

    picked.reset();  // cancelled: the page only refreshes, quietly
    Page().Browse();
    EXPECT_EQ(Page().values.path, db.YearFolder());
}

}  // namespace
