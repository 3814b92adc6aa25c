/*
 * Exercises the accounting configuration record and the database context on real files in a year
 * folder, checking stored bytes as well as getter results. The CMnCfg tests plant or read values
 * at fixed offsets in MnCfg.dat to cover creation, upgrade, shared writing and failed writing. The
 * ContextTest cases start from an opened database, add companies and premises, and check what a
 * selection leaves in the lists and the location. Several change a file behind the context's back
 * and then select again, because selection is where the context picks such changes up.
 */
#include "accounting_db/CAcctDbContext.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "foundation/mlib/MFileException.h"
#include "foundation/mlib/SilentUserException.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/Peer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

namespace fs = std::filesystem;
using testing_support::AcctDbYear;
using testing_support::fileBytes;
using testing_support::ScriptedPresenter;
using testing_support::setValueAt;
using testing_support::valueAt;
using testing_support::writeFileBytes;

// Builds the complete expected file. Bytes not set here stay zero, so a stray value anywhere in
// the 2012 bytes fails the comparison. Values go in by byte offset because the record is packed:
// the integer at 298, for one, is not on a four-byte boundary.
std::string GoldenNewRecord(int year) {
    std::string g(2012, '\0');
    setValueAt<int32_t>(g, 0, 1);
    setValueAt<int32_t>(g, 4, year);
    setValueAt<uint32_t>(g, 264, 2017);
    setValueAt<uint32_t>(g, 268, 942);
    setValueAt<double>(g, 280, 0.01);
    setValueAt<int32_t>(g, 288, 2);
    setValueAt<int32_t>(g, 292, 4);
    setValueAt<int32_t>(g, 298, 1);
    setValueAt<double>(g, 304, 100000.0);
    setValueAt<int32_t>(g, 316, 1);
    setValueAt<uint32_t>(g, 320, 2000030);
    return g;
}

TEST(CMnCfg, ANewFileGetsTheUpgradedDefaultRecord) {
    AcctDbYear db(2024);
    db.Open();
    // The whole file is compared first; the getters below then show that the same values are in
    // memory, such as the decimals stored at 288 and 292.
    EXPECT_EQ(fileBytes(db.YearPath() / "MnCfg.dat"), GoldenNewRecord(2024));
    const CMnCfg& cfg = db.Context().GetMnCfg();
    EXPECT_EQ(cfg.GetStoredYearFlag(), 0);
    EXPECT_EQ(cfg.GetRecordYear(), 2024);
    EXPECT_EQ(cfg.GetAmountDecimals(), 2);
    EXPECT_EQ(cfg.GetQuantityDecimals(), 4);
    EXPECT_EQ(cfg.GetLeastRegisterVersion(), 2000030u);
    EXPECT_DOUBLE_EQ(cfg.GetPriceRoundingStep(), 0.01);
}

TEST(CMnCfg, TheBusinessYearIsTheDataFoldersName) {
    // Year 0 marks a folder that must be refused. The accepted range includes both ends, 2000 and
    // 2500, and the name must be exactly four digits: "02024" fails although its number would be
    // in range.
    struct Case { const char* folder; int year; } cases[] = {
        {"2024", 2024}, {"2000", 2000}, {"2500", 2500},
        {"1999", 0}, {"24", 0}, {"2501", 0}, {"20a4", 0}, {"02024", 0},
    };
    for (const auto& c : cases) {
        AcctDbYear db(2024, c.folder);
        ScriptedPresenter boxes;
        if (c.year == 0) {
            // The answer is queued before the call, since the message box is raised inside it.
            boxes.answerBox(IDOK);
            EXPECT_THROW(CMnCfg::GetBusinessYear(), MLib::SilentUserException) << c.folder;
            ASSERT_EQ(boxes.boxes.size(), 1u) << c.folder;
            EXPECT_EQ(boxes.boxes[0].text, u"Greška: folder baze podataka ne predstavlja poslovnu godinu.");
            // The mask 0xF0 keeps only the icon bits of the box type, so the buttons do not affect
            // the check.
            EXPECT_EQ(boxes.boxes[0].type & 0xF0, MB_ICONWARNING);
            // Opening the database then writes nothing.
            boxes.answerBox(IDOK);
            EXPECT_THROW(db.Open(), MLib::SilentUserException) << c.folder;
            EXPECT_EQ(fileBytes(db.YearPath() / "MnCfg.dat"), "") << c.folder;
            EXPECT_EQ(db.Context().GetMnCfg().GetJournalSwitch(), 1) << c.folder;
            // After the refused opening the record in memory has no year, while its journal switch
            // still reads 1.
            EXPECT_EQ(db.Context().GetMnCfg().GetRecordYear(), 0) << c.folder;
        } else {
            EXPECT_EQ(CMnCfg::GetBusinessYear(), c.year) << c.folder;
            EXPECT_TRUE(boxes.boxes.empty()) << c.folder;
        }
    }
}

// The first half stores year 2023 in folder 2024 and expects the file unchanged, even with a zero
// at 264 that an upgrade would raise. The second half stores the matching year and expects only
// values below their minimum to change.
TEST(CMnCfg, AnotherYearIsNeverUpgradedAndHigherValuesAreKept) {
    AcctDbYear db(2024);
    std::string old(2012, '\x5A');  // unknown bytes must survive
    setValueAt<int32_t>(old, 4, 2023);
    setValueAt<uint32_t>(old, 264, 0);
    writeFileBytes(db.YearPath() / "MnCfg.dat", old);
    db.Open();
    EXPECT_EQ(db.Context().GetMnCfg().GetStoredYearFlag(), 1);
    EXPECT_EQ(fileBytes(db.YearPath() / "MnCfg.dat"), old);

    std::string high = old;
    setValueAt<int32_t>(high, 4, 2024);
    setValueAt<uint32_t>(high, 264, 0xFFFFFFFFu);
    // One above the 942 a new file gets, so an upgrade that simply assigned its own value would be
    // caught.
    setValueAt<uint32_t>(high, 268, 943);
    setValueAt<uint32_t>(high, 320, 0x80000000u);  // above as unsigned
    setValueAt<int32_t>(high, 316, -5);             // below 1 as signed
    writeFileBytes(db.YearPath() / "MnCfg.dat", high);
    // Opening again loads the file just written, replacing the record from the first half.
    db.Open();
    std::string want = high;
    // The sole expected change: -5 is raised to 1. Every other byte, including the 0x5A filler,
    // must match what was planted.
    setValueAt<int32_t>(want, 316, 1);
    EXPECT_EQ(fileBytes(db.YearPath() / "MnCfg.dat"), want);
    EXPECT_EQ(db.Context().GetMnCfg().GetStoredYearFlag(), 0);
}

// Each setter has to start from the record as it is on disk; writing back the copy loaded at
// opening would erase the other process's company number.
TEST(CMnCfg, SettersKeepWhatAnotherProcessChangedAfterOurLoad) {
    AcctDbYear db(2024);
    db.Open();
    CMnCfg& cfg = db.Context().GetMnCfg();
    const std::u16string path = db.YearFolder() + u"/MnCfg.dat";

    testing_support::Peer backOffice;
    ASSERT_EQ(backOffice.open(path, true), "ok");
    ASSERT_EQ(backOffice.write(8, std::string("\x07\0\0\0", 4)), "ok");  // fixed company 7

    cfg.SetValue260(99);
    // The text is longer than its field on purpose. The 240 bytes from offset 16 take 239
    // characters, each the single byte 0x8E in code page 1250, and a closing zero.
    cfg.SetText(std::u16string(300, u'Ž'));
    const std::string bytes = fileBytes(db.YearPath() / "MnCfg.dat");
    EXPECT_EQ(valueAt<int32_t>(bytes, 8), 7);
    EXPECT_EQ(valueAt<int32_t>(bytes, 260), 99);
    EXPECT_EQ(bytes.substr(16, 240), std::string(239, '\x8E') + '\0');
    EXPECT_EQ(cfg.GetFixedCompany(), 7);  // the record in memory is the fresh one

    // 0x2A with the low byte first is 42. No setter runs before the next check, so the getter
    // alone has to fetch it.
    ASSERT_EQ(backOffice.write(326, std::string("\x2A\0\0\0", 4)), "ok");
    EXPECT_EQ(cfg.GetValue326(), 42);  // re-read first
    cfg.SetFlag258();
    cfg.SetBusinessYear(2025);
    cfg.SetDatabaseVersion(3000);
    cfg.SetSecondVersion(950);
    cfg.SetLeastRegisterVersion(2000040);
    cfg.SetValue326(5);
    const std::string after = fileBytes(db.YearPath() / "MnCfg.dat");
    // Read as 16 bits because the next field starts at 260; a 32-bit read would take in half of
    // the 99 stored there.
    EXPECT_EQ(valueAt<int16_t>(after, 258), 1);
    EXPECT_EQ(valueAt<int32_t>(after, 4), 2025);
    EXPECT_EQ(valueAt<uint32_t>(after, 264), 3000u);
    EXPECT_EQ(valueAt<uint32_t>(after, 268), 950u);
    EXPECT_EQ(valueAt<uint32_t>(after, 320), 2000040u);
    EXPECT_EQ(valueAt<int32_t>(after, 326), 5);
    // The setters change the record in place, so the file must not grow.
    EXPECT_EQ(after.size(), 2012u);
}

TEST(CMnCfg, ASetterWhoseWriteFailsKeepsTheRecordAsStored) {
    AcctDbYear db(2024);
    db.Open();
    CMnCfg& cfg = db.Context().GetMnCfg();
    const std::string before = fileBytes(db.YearPath() / "MnCfg.dat");
    {
        testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
        // Writes fail with a full disk from the first one onwards, so a retry could not succeed;
        // the No answer ends the attempts. Both guards end with this block, before the file is
        // compared.
        testing_support::ScopedFileFaults full(sys::FileCall::Write, 1, ENOSPC, sys::FaultRepeat::FromThenOn);
        EXPECT_THROW(cfg.SetBusinessYear(2030), MLib::MFileException);
    }
    EXPECT_EQ(cfg.GetRecordYear(), 2024) << "memory keeps what the file holds";
    EXPECT_EQ(fileBytes(db.YearPath() / "MnCfg.dat"), before);
}

class ContextTest : public ::testing::Test {
protected:
    void SetUp() override { db.Open(); }
    // Changes the file directly, not through the context, so the new numbers take effect only at
    // the next selection. The two integers at 8 and 12 are replaced and the rest of the record is
    // written back as read.
    void SetFixed(int company, int premises) {
        std::string bytes = fileBytes(db.YearPath() / "MnCfg.dat");
        setValueAt<int32_t>(bytes, 8, company);
        setValueAt<int32_t>(bytes, 12, premises);
        writeFileBytes(db.YearPath() / "MnCfg.dat", bytes);
    }
    AcctDbYear db;
};

TEST_F(ContextTest, SelectsCompanyAndPremises) {
    const int a = db.AddCompany({"Alfa"});
    const int p1 = db.AddPremises(a, {"Prva", 0, CObjekat::kOptionForRegisters, "P1"});
    const int p2 = db.AddPremises(a, {"Druga", 0, CObjekat::kOptionForRegisters, "P2"});
    CAcctDbContext& c = db.Context();
    c.SetCompanyAndPremises(a, p2);
    EXPECT_EQ(c.GetCurrentCompany(), a);
    EXPECT_EQ(c.GetPremisesList().GetCurrentNumber(), p2);
    EXPECT_EQ(c.GetPremisesList().GetCurrent().GetName(), "Druga");
    EXPECT_EQ(c.GetLocation().GetCompany(), a);
    EXPECT_EQ(c.GetLocation().GetPremises(), p2);
    EXPECT_EQ(c.GetLocation().GetYear(), 2024);
    // The company folder is its number padded to three digits; the first company added is 1, hence
    // "001".
    EXPECT_EQ(c.GetLocation().GetCompanyFolder().Text(), db.YearFolder() + u"/001");
    ASSERT_NE(c.GetLocation().GetPremisesRecord(), nullptr);
    EXPECT_EQ(c.GetLocation().GetPremisesRecord()->GetName(), "Druga");
    EXPECT_EQ(c.GetPremisesCode(p1), "P1");
    EXPECT_EQ(c.GetPremisesCode(0), "");
    EXPECT_EQ(c.GetPremisesRecord(a, p1)->GetName(), "Prva");
    // Company a has two premises, so 3 is past the end and gives null, as does a company that does
    // not exist.
    EXPECT_EQ(c.GetPremisesRecord(a, 3), nullptr);
    EXPECT_EQ(c.GetPremisesRecord(a + 1, p1), nullptr);
}

TEST_F(ContextTest, FixedCompanyAndPremisesWin) {
    // Seven companies and four premises are needed so that the fixed numbers 7 and 4 point at real
    // records.
    for (int i = 0; i < 7; ++i)
        db.AddCompany({"Firma"});
    for (int i = 0; i < 4; ++i)
        db.AddPremises(7, {"Objekat"});
    SetFixed(7, 4);
    CAcctDbContext& c = db.Context();
    // The fixed company replaces the requested 3, but an explicit premises number, here 2, is
    // kept. The fixed premises are used only when -1 is asked for.
    c.SetCompanyAndPremises(3, 2);
    EXPECT_EQ(c.GetCurrentCompany(), 7);
    EXPECT_EQ(c.GetLocation().GetCompany(), 7);
    EXPECT_EQ(c.GetPremisesList().GetCurrentNumber(), 2);
    c.SetPremises(-1);
    EXPECT_EQ(c.GetPremisesList().GetCurrentNumber(), 4);
    EXPECT_EQ(c.GetLocation().GetPremises(), 4);

    SetFixed(7, 0);
    c.SetCompanyAndPremises(3, -1);
    // With no fixed premises there is nothing to put in place of -1, so it stays.
    EXPECT_EQ(c.GetPremisesList().GetCurrentNumber(), -1);
}

TEST_F(ContextTest, ACompanyCutOffTheFileSelectsNoPremises) {
    db.AddCompany({"Alfa"});
    CAcctDbContext& c = db.Context();
    // Only company 1 exists. The number 5 is kept as current, but its record has no name and no
    // premises are selected.
    c.SetCompanyAndPremises(5, 1);
    EXPECT_EQ(c.GetCurrentCompany(), 5);
    EXPECT_FALSE(c.GetCompanies().GetCurrent().HasName());
    EXPECT_EQ(c.GetPremisesList().GetCurrentNumber(), 0);
    // -1 means that no premises list is loaded, which differs from a loaded list with no entries.
    EXPECT_EQ(c.GetPremisesList().GetCount(), -1);
    EXPECT_EQ(c.GetLocation().GetPremisesRecord(), nullptr);
    // Selecting a missing company must not create its folder.
    EXPECT_FALSE(fs::exists(db.YearPath() / "005"));

    c.SetCompanyAndPremises(0, 1);
    EXPECT_EQ(c.GetLocation().GetCompanyFolderIndex(), -1);
    EXPECT_EQ(c.GetPremisesList().GetCount(), -1);
}

TEST_F(ContextTest, AChangeByAnotherWriterIsSeenAtTheNextSelection) {
    for (int i = 0; i < 3; ++i)
        db.AddCompany({"Firma"});
    CAcctDbContext& c = db.Context();
    c.SetCompanyAndPremises(1, 0);
    EXPECT_EQ(c.GetCurrentCompany(), 1);
    SetFixed(3, 0);  // the back office fixes the company meanwhile
    c.SetCompanyAndPremises(1, 0);
    EXPECT_EQ(c.GetCurrentCompany(), 3);
    const int added = db.AddCompany({"Nova"});
    // The request is still for company 1; what matters is that the company list is read again and
    // now counts 4.
    c.SetCompanyAndPremises(1, 0);
    EXPECT_EQ(c.GetCompanies().GetCount(), added);
}

TEST_F(ContextTest, ALocationKeepsItsPremisesRecordWhateverTheContextDoes) {
    const int a = db.AddCompany({"Alfa"});
    const int b = db.AddCompany({"Beta"});
    db.AddPremises(a, {"Prva"});
    db.AddPremises(b, {"Druga"});
    CAcctDbContext& c = db.Context();
    c.SetCompanyAndPremises(a, 1);
    // A copy, so it must go on holding the record after the context moves to another company.
    const DataLocation held = c.GetLocation();  // as a record set copies it
    ASSERT_NE(held.GetPremisesRecord(), nullptr);

    c.SetCompanyAndPremises(b, 1);
    EXPECT_EQ(held.GetPremisesRecord()->GetName(), "Prva");
    // Setting the same folder again still resets the context: no premises record, no premises list
    // and no companies, as the last checks show.
    c.SetDatabaseFolder(db.YearFolder());
    EXPECT_EQ(held.GetPremisesRecord()->GetName(), "Prva");
    EXPECT_EQ(c.GetLocation().GetPremisesRecord(), nullptr);
    EXPECT_EQ(c.GetPremisesList().GetCount(), -1);
    EXPECT_EQ(c.GetCompanies().GetCount(), 0);
}

TEST_F(ContextTest, SortsAndAddsPremisesOfTheCurrentCompanyOrAnother) {
    const int a = db.AddCompany({"Alfa"});
    const int b = db.AddCompany({"Beta"});
    db.AddPremises(a, {"Zona"});
    db.AddPremises(a, {"Agora"});
    db.AddPremises(b, {"Magacin"});
    db.AddPremises(b, {"Lager"});
    db.AddPremises(b, {"Centar"});
    CAcctDbContext& c = db.Context();
    c.SetCompanyAndPremises(a, 1);

    struct Case {
        int company;
        // Premises numbers in order of name. For b, Centar is 3, Lager 2 and Magacin 1, which
        // gives {3, 2, 1}.
        std::vector<int> sorted;
    } cases[] = {{a, {2, 1}}, {b, {3, 2, 1}}};
    for (const auto& k : cases) {
        // The leftover 99 shows that the result replaces the vector's contents and is not appended
        // to them.
        std::vector<int> got = {99};
        EXPECT_EQ(c.GetSortedPremises(k.company, got), static_cast<int>(k.sorted.size())) << k.company;
        EXPECT_EQ(got, k.sorted) << k.company;
    }

    EXPECT_EQ(c.AddPremises(b), 4);  // another company: the context's list stays a's
    EXPECT_EQ(c.GetPremisesList().GetLoadedCompany(), a);
    EXPECT_EQ(c.GetPremisesList().GetCount(), 2);
    EXPECT_EQ(c.AddPremises(a), 3);  // the current company: its list sees the new one
    EXPECT_EQ(c.GetPremisesList().GetCount(), 3);
    EXPECT_EQ(c.GetPremisesList().GetHeaderCounter(), 3);
}

TEST_F(ContextTest, ChoosersAreCalledWhenInstalled) {
    CAcctDbContext& c = db.Context();
    // With no chooser installed, choosing a company gives 0 and choosing premises gives back the
    // number passed in. These checks have to come before the choosers below, which stay installed
    // until the test ends.
    EXPECT_EQ(c.SelectCompany(), 0);
    EXPECT_EQ(c.SelectPremises(3, 1), 3);

    int seenPre = -1, seenFlags = -1;
    const ScopedCompanyChooser company([](const CAcctDbContext&) { return 4; });
    const ScopedPremisesChooser premises(
        [&](const CAcctDbContext&, int pre, int flags) -> std::optional<int> {
            seenPre = pre;
            seenFlags = flags;
            // An empty result stands for a cancelled choice, and SelectPremises then returns the
            // preselected 3; for any other number the chooser answers 9.
            return pre == 3 ? std::nullopt : std::optional<int>(9);
        });
    EXPECT_EQ(c.SelectCompany(), 4);
    EXPECT_EQ(c.SelectPremises(3, 1), 3);  // cancelled
    EXPECT_EQ(seenFlags, 1);
    EXPECT_EQ(c.SelectPremises(0, 2), 9);
    EXPECT_EQ(seenPre, 0);
}

TEST_F(ContextTest, InstallsItselfForTheScope) {
    EXPECT_EQ(CAcctDbContext::Current(), &db.Context());
    EXPECT_EQ(GetAcctContext(), &db.Context());
    EXPECT_EQ(db.Context().GetJournalSwitch(), 1);
    EXPECT_EQ(db.Context().GetRecordBusinessYear(), 2024);
    {
        // The newer context becomes the current one while it lives, and its destruction hands the
        // role back to the fixture's.
        CAcctDbContext inner(db.YearFolder());
        EXPECT_EQ(CAcctDbContext::Current(), &inner);
        EXPECT_EQ(inner.GetLocation().GetYearFolder().Text(), db.YearFolder());
    }
    EXPECT_EQ(CAcctDbContext::Current(), &db.Context());
    EXPECT_EQ(db.Context().AddCompany(), 1);
    // The new company shows up in the list at once, without a selection in between.
    EXPECT_EQ(db.Context().GetCompanies().GetCount(), 1);
}

}  // namespace
