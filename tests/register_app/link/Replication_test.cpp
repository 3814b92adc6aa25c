/*
 * Tests how the register's link to the accounting database starts, refuses to start, falls back to
 * local mode and follows the database as it goes and comes back. The tests change the
 * configuration or the files in a temporary year folder, call Connect, Start or Poll, and then
 * check the link's flags and the messages and states the host collected. A refused configuration
 * makes Start return false, while an unreachable database makes it return true with the link
 * disabled. The host's lists grow across calls, so tests that make several calls clear them in
 * between.
 */
#include "register_app/link/CReplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Premises.h"
#include "foundation/mlib/FileError.h"
#include "foundation/users/UserRecord.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

constexpr char16_t kConnectFailed[] =
    u"Nije uspelo povezivanje na bazu podataka poslovnog objekta. Replikacija nije startovana.";
constexpr char16_t kWrongYear[] = u"Putanja do knjigovodstvene baze ne ukazuje na tekuću poslovnu godinu!";
constexpr char16_t kLocalMode[] =
    u"Replikacija nije inicijalizovana jer Vesbo baza podataka nije dostupna. Pokrenut je lokalni režim rada.";
constexpr char16_t kConnectedLog[] = u"PC Trob povezana na bazu podataka poslovnog objekta.";
constexpr char16_t kLost[] = u"Prekinuta je konekcija sa Vesbo bazom.";
constexpr char16_t kBack[] = u"Uspostavljena je konekcija sa Vesbo bazom.";

constexpr char16_t kUsersFileDamaged[] =
    u"Fajl korisnika Uscfg.dat u Vesbo bazi je oštećen i nije preuzet. Kasa koristi svoju kopiju.";

// One user of a test file. A row given as just a name is an active user.
struct UserRow {
    const char* name;
    bool deleted = false;
};

// A users file as the back office writes it: the prefix {count, 101, 0} and
// the records with their names scrambled.
std::string UsersFile(std::initializer_list<UserRow> rows) {
    // The prefix is three 32-bit little-endian numbers, 12 bytes in all, so the first record
    // starts at offset 12. The tests below damage the file by these offsets.
    std::string bytes = testing_support::le32({int32_t(rows.size()), users::kUserRecordSize, 0});
    for (const UserRow& row : rows) {
        // Zeroed first, so that unused bytes are the same on every run and whole files can be
        // compared byte for byte.
        users::USCFGREC r{};
        r.deleted = row.deleted ? 1 : 0;
        // Copies at most 20 bytes and fills the rest of those 20 with zeros. The name has to be in
        // place before ScrambleField changes it below.
        std::strncpy(r.name, row.name, 20);
        users::UserPasswordTransform(u"1234", r.password, sizeof r.password);
        users::ScrambleField(r.name);
        users::ScrambleField(r.extra);
        // The record goes out as it lies in memory, so its size must equal the kUserRecordSize the
        // prefix states.
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    return bytes;
}

using ReplicationTest = LinkTest;

// Every case is tried silently and not. The flag decides whether the general failure message is
// shown, while the messages that name the exact cause are shown either way.
TEST_F(ReplicationTest, ConnectRefusesWhatTheConfigurationDoesNotAllow) {
    struct Case {
        const char* what;
        int company, premises;
        std::string pathYear;
        bool yearMessage;
        const char16_t* ownMessage = nullptr;  // shown before the failure
    } cases[] = {
        {"no company", 0, 1, "2025", false},
        {"no premises", 1, 0, "2025", false},
        {"the year before", 1, 1, "2024", true},
        {"not a year", 1, 1, "2025.old", true},
        {"premises 100", 1, 100, "2025", false, u"Broj poslovnog objekta (100) nije dozvoljen za kasu: najveći je 99."},
        {"premises -10", 1, -10, "2025", false, u"Broj poslovnog objekta (-10) nije dozvoljen za kasu: najveći je 99."},
        {"company 1000", 1000, 1, "2025", false, u"Broj preduzeća (1000) nije dozvoljen za kasu: najveći je 999."},
    };
    for (const auto& c : cases) {
        for (bool silent : {true, false}) {
            host.messages.clear();
            conf->rec.companyId = c.company;
            conf->rec.premisesId = c.premises;
            // The path is built beside the fixture's year folder, so "2025" is the right year and
            // those cases fail on their numbers alone.
            conf->SetAccountingPath(U(YearPath().parent_path() / c.pathYear));
            EXPECT_EQ(link->Connect(silent), -1) << c.what;
            const Message* failed = host.Find(kConnectFailed);
            ASSERT_NE(failed, nullptr) << c.what;
            EXPECT_EQ(failed->silent, silent) << c.what;
            EXPECT_EQ(failed->severity, 1);
            EXPECT_TRUE(failed->logged);
            const Message* year = host.Find(kWrongYear);
            EXPECT_EQ(year != nullptr, c.yearMessage) << c.what;
            if (year) {
                EXPECT_FALSE(year->silent) << "the year message is shown";
            }
            // The two conditions add 0 or 1 each to the general failure message: premises 100
            // gives 1 + 0 + 1 = 2 messages, and no company gives 1.
            EXPECT_EQ(host.messages.size(), 1u + c.yearMessage + (c.ownMessage != nullptr)) << c.what;
            if (c.ownMessage) {
                const Message* own = host.Find(c.ownMessage);
                ASSERT_NE(own, nullptr) << c.what;
                EXPECT_FALSE(own->silent) << c.what;
                EXPECT_EQ(own->severity, 1) << c.what;
                EXPECT_TRUE(own->logged) << c.what;
            }
        }
    }
}

// A premises number the link's file names cannot hold ("SpKeyXX.dat") is
// the configuration refused, not an escaping exception.
TEST_F(ReplicationTest, StartWithPremises100FailsWithItsOwnMessage) {
    conf->rec.premisesId = 100;
    // Begins as true, so that an exception before the assignment also fails the next check.
    bool started = true;
    EXPECT_NO_THROW(started = link->Start());
    EXPECT_FALSE(started);
    EXPECT_EQ(link->enabled, 0);
    // The order matters too: the exact cause comes first, the general failure after it.
    EXPECT_EQ(host.Texts(), (std::vector<std::u16string>{
                                u"Broj poslovnog objekta (100) nije dozvoljen za kasu: najveći je 99.", kConnectFailed}));
}

TEST_F(ReplicationTest, StartWithTheYearBeforeFailsWithTheYearMessageShown) {
    // The folder really exists, so the refusal comes from its year and not from a missing path.
    fs::create_directories(YearPath().parent_path() / "2024");
    conf->SetAccountingPath(U(YearPath().parent_path() / "2024"));
    EXPECT_FALSE(link->Start());
    ASSERT_NE(host.Find(kWrongYear), nullptr);
    EXPECT_FALSE(host.Find(kWrongYear)->silent);
    ASSERT_NE(host.Find(kConnectFailed), nullptr);
    // Start connects silently, so the general failure is only logged, yet the year message still
    // reaches the user.
    EXPECT_TRUE(host.Find(kConnectFailed)->silent);
    EXPECT_EQ(host.Find(kConnectedLog), nullptr);
    EXPECT_EQ(link->enabled, 0);
}

TEST_F(ReplicationTest, AnUnreachableDatabaseStartsLocalMode) {
    // The year folder stays and only this file disappears, which is enough to make the database
    // count as unreachable.
    fs::rename(YearPath() / "MnCfg.dat", YearPath() / "MnCfg.hidden");
    // True although the link is off: the register can go on working by itself, and enabled and
    // connected below tell this case from a normal start.
    EXPECT_TRUE(link->Start());
    // What failed follows the text.
    const std::u16string localText =
        kLocalMode + (u"\n" + MLib::FileError(MLib::kFileNotFound, U(YearPath() / "MnCfg.dat")).ErrorMessage());
    // The connect itself succeeds and is logged first. The missing file is noticed only
    // afterwards, in the same start.
    EXPECT_EQ(host.Texts(), (std::vector<std::u16string>{kConnectedLog, localText}));
    const Message* local = host.Find(localText);
    ASSERT_NE(local, nullptr);
    EXPECT_FALSE(local->silent);
    EXPECT_FALSE(local->blocking);
    EXPECT_EQ(local->severity, 1);
    EXPECT_TRUE(local->logged);
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkLost});
    EXPECT_EQ(link->enabled, 0);
    EXPECT_EQ(link->connected, 0);
    // Local mode: polls do nothing, also once the database is back.
    fs::rename(YearPath() / "MnCfg.hidden", YearPath() / "MnCfg.dat");
    link->Poll();
    // Still the two messages of the start: with enabled at 0, a poll neither looks for the
    // database nor reports it back.
    EXPECT_EQ(host.messages.size(), 2u);
}

// The share goes away just after the connect, its year folder renamed away
// as an unmounted share leaves its mount point: the start finds the
// database unreachable, and makes nothing where the share was.
TEST_F(ReplicationTest, AYearFolderGoneAfterTheConnectMakesNothingInItsPlace) {
    // From here the messages are collected by this object, so the checks below read its list and
    // not the fixture's host.
    ShareGoesAfterTheConnect going(YearPath());
    EXPECT_TRUE(link->Start());
    // Opening a file for writing or creating folders on the way would bring the path back, and
    // local files would then lie where the share is mounted.
    EXPECT_FALSE(fs::exists(YearPath()));
    EXPECT_EQ(link->enabled, 0);
    EXPECT_EQ(link->connected, 0);
    ASSERT_EQ(going.messages.size(), 2u);
    // The error is kBadPath on the folder, unlike the test above, where the folder is there and
    // the file is not found.
    EXPECT_EQ(going.messages[1].text,
              kLocalMode + (u"\n" + MLib::FileError(MLib::kBadPath, year.YearFolder()).ErrorMessage()));
    EXPECT_FALSE(going.messages[1].silent);
}

TEST_F(ReplicationTest, TheDatabaseMayAskForAtMostThisBuild) {
    struct Case { unsigned least; int result; } cases[] = {
        {2000030, 0},
        {2000036, 0},  // P x 1000 + 36
        {2000037, -1},
        {3000000, -1},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        // The limit is inclusive: a database asking for 2000036 still connects, and one asking for
        // 2000037 is refused.
        year.Context().GetMnCfg().SetLeastRegisterVersion(c.least);
        EXPECT_EQ(link->Connect(true), c.result) << c.least;
        if (c.result == 0) {
            // A connect that succeeds says nothing itself; the line about the connection is logged
            // by Start.
            EXPECT_TRUE(host.messages.empty());
            continue;
        }
        ASSERT_EQ(host.messages.size(), 1u);
        const Message& m = host.messages[0];
        EXPECT_EQ(m.text, u"Verzija aktivnog programa je 2.000.Za rad sa tekućom verzijom baze (" +
                              MLib::MVersion(year.Context().GetMnCfg().GetDatabaseVersion()).ToString() +
                              u") Vesboa potrebana je PC Trob vezije " + MLib::MVersion(c.least).ToString() +
                              u" ili novija.");
        EXPECT_FALSE(m.silent);  // shown even to a silent caller
        EXPECT_TRUE(m.blocking);
        EXPECT_EQ(m.severity, 2);
    }
}

TEST_F(ReplicationTest, StartTakesOverThePremisesAndTheSideFiles) {
    {
        // The block closes the premises file before the link starts and reads it.
        CObjMnp file(MLib::MPath(year.YearFolder()), company);
        file.GoTo(premises);
        OBJEKAT& rec = file.Record();
        // Memo 1 and 3 are filled and memo 2 is left empty, so a text landing in the wrong slot
        // would show.
        rec.memo1 = "Prva linija";
        rec.memo3 = "Treca linija";
        rec.kind = 1;
        rec.value444 = 5;
        rec.maxRegisterNumber = 8;
        rec.consumerIdAtPayment = 1;
        rec.maxDiscountPct = 12.5;
        rec.cardPaymentEntry = 2;
        // Index 6 of the payment types must arrive at index 6 of the configuration.
        rec.paymentTypes[6] = 9;
        file.Save();
    }
    fs::create_directories(CompanyPath());
    const std::string users = UsersFile({{"Administrator"}, {"Ana", true}, {"Kasir"}});
    writeFileBytes(YearPath() / "Uscfg.dat", users);
    writeFileBytes(CompanyPath() / "SpKey01.dat", "keys");
    writeFileBytes(DataPath() / "Vaga01.dat", "the register's own scale");
    // Exactly this build's number, the highest that is still accepted.
    year.Context().GetMnCfg().SetLeastRegisterVersion(2000036);

    EXPECT_TRUE(link->Start());
    EXPECT_EQ(link->enabled, 1);
    EXPECT_EQ(link->connected, 1);
    EXPECT_TRUE(link->ReadyForCopies());

    // Reads the configuration again from the data folder, which proves the values were saved and
    // not just changed in memory.
    CTrobConf saved(year.DataFolder());
    EXPECT_EQ(saved.rec.premisesText[0].raw(), "Prva linija");
    EXPECT_EQ(saved.rec.premisesText[1].raw(), "");
    EXPECT_EQ(saved.rec.premisesText[2].raw(), "Treca linija");
    EXPECT_EQ(ByValue(saved.rec.premisesFlagA), 0);  // both set
    EXPECT_EQ(ByValue(saved.rec.maxRegisters), 8);
    EXPECT_EQ(ByValue(saved.rec.consumerCards), 1);
    EXPECT_EQ(saved.rec.maxDiscountPct.get(), 12.5);
    EXPECT_EQ(ByValue(saved.rec.cardPaymentSlot), 2);
    EXPECT_EQ(ByValue(saved.rec.paymentType[6]), 9);

    EXPECT_EQ(fileBytes(DataPath() / "Uscfg.dat"), users);
    // The copy carries the users' password fields and must be readable and writable by its owner
    // alone.
    EXPECT_EQ(fs::status(DataPath() / "Uscfg.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fileBytes(DataPath() / "SpKey01.dat"), "keys");
    // A copy the accounting side does not have leaves the register's own.
    EXPECT_EQ(fileBytes(DataPath() / "Vaga01.dat"), "the register's own scale");
    // The decimals are globals that a start sets from the database.
    EXPECT_EQ(PriceDecimals, year.Context().GetMnCfg().GetAmountDecimals());
    EXPECT_EQ(QuantityDecimals, year.Context().GetMnCfg().GetQuantityDecimals());
}

// The share's users file replaces the register's own copy only when it can
// be logged into; a damaged one leaves the copy and a line in the log.
TEST_F(ReplicationTest, TheUsersFileIsTakenOverOnlyWhenItIsUsable) {
    const std::string own = UsersFile({{"Administrator"}, {"Kasir"}});
    const std::string good = UsersFile({{"Administrator"}, {"Ana"}, {"Bojan"}});
    // Offset 12 is the first record after the prefix, so this file holds four records while its
    // count still says 3. It is accepted, since every counted record is there.
    std::string moreThanCounted = good + good.substr(12, users::kUserRecordSize);  // appended, not yet counted
    std::string zeroed(good.size(), '\0');
    std::string countTooLarge = good;
    // Byte 0 is the low byte of the count, which turns 3 into 4 with just three records behind it.
    countTooLarge[0] = 4;
    std::string otherRecordSize = good;
    // Byte 4 is the low byte of the record size, which turns 101 into 100.
    otherRecordSize[4] = 100;
    struct Case {
        const char* what;
        std::string share;
        bool taken;
    } cases[] = {
        {"a whole file", good, true},
        {"a deleted Administrator, one active user", UsersFile({{"Administrator", true}, {"Ana"}}), true},
        {"a record past the count", moreThanCounted, true},
        {"cut inside a record", good.substr(0, good.size() - 40), false},
        {"cut after a record, count unchanged", good.substr(0, good.size() - users::kUserRecordSize), false},
        {"zeroed", zeroed, false},
        {"a count past the records", countTooLarge, false},
        {"another record size", otherRecordSize, false},
        {"every user deleted", UsersFile({{"Administrator", true}, {"Ana", true}}), false},
        {"no user", UsersFile({}), false},
        {"a user without a name", UsersFile({{""}}), false},
        {"empty", "", false},
        {"text", "users", false},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        // Written anew for each case, because an accepted file has replaced the register's copy in
        // the case before.
        writeFileBytes(DataPath() / "Uscfg.dat", own);
        writeFileBytes(YearPath() / "Uscfg.dat", c.share);
        EXPECT_TRUE(link->Start()) << c.what;
        // A damaged users file does not stop the start: the link is enabled with the old copy.
        EXPECT_EQ(link->enabled, 1) << c.what;
        EXPECT_EQ(fileBytes(DataPath() / "Uscfg.dat"), c.taken ? c.share : own) << c.what;
        EXPECT_EQ(host.Count(kUsersFileDamaged), c.taken ? 0 : 1) << c.what;
        if (const Message* m = host.Find(kUsersFileDamaged)) {
            // The cashier is not shown this one; it goes to the log alone.
            EXPECT_TRUE(m->silent && m->logged) << c.what;
        }
    }
}

TEST_F(ReplicationTest, PollsFollowTheDatabaseGoingAndComingBack) {
    ASSERT_TRUE(link->Start());
    host.messages.clear();
    host.states.clear();
    link->Poll();
    EXPECT_TRUE(host.messages.empty());

    fs::rename(YearPath() / "MnCfg.dat", YearPath() / "MnCfg.hidden");
    // Two polls with the database gone, but one message and one state: the link reports the
    // change, not each poll that finds it so.
    link->Poll();
    link->Poll();
    EXPECT_EQ(host.Count(kLost), 1);
    EXPECT_EQ(std::count(host.states.begin(), host.states.end(), repl::kLinkLost), 1);
    EXPECT_EQ(host.states.back(), repl::kLinkLost);
    EXPECT_TRUE(host.Find(kLost)->silent);
    EXPECT_TRUE(host.Find(kLost)->logged);
    EXPECT_EQ(link->connected, 0);
    // No copies are made from a database that is not connected, although the link stays enabled
    // and keeps polling.
    EXPECT_FALSE(link->ReadyForCopies());

    fs::rename(YearPath() / "MnCfg.hidden", YearPath() / "MnCfg.dat");
    // The first poll finds the database again and reports it; the second must add nothing. No new
    // Start is needed, unlike after a start into local mode.
    link->Poll();
    link->Poll();
    EXPECT_EQ(host.Count(kBack), 1);
    EXPECT_EQ(host.Count(kLost), 1);
    EXPECT_EQ(host.states.back(), repl::kLinkConnected);
    EXPECT_EQ(link->connected, 1);
}

TEST_F(ReplicationTest, PausedOrOffPollsDoNothing) {
    ASSERT_TRUE(link->Start());
    fs::rename(YearPath() / "MnCfg.dat", YearPath() / "MnCfg.hidden");
    host.messages.clear();
    link->paused = 1;
    link->Poll();
    EXPECT_TRUE(host.messages.empty());
    // Still 1 with the file gone, which shows that a paused poll did not even look.
    EXPECT_EQ(link->connected, 1);
}

TEST_F(ReplicationTest, AContextPointedElsewhereIsNotTheLinksLocation) {
    const int other = year.AddCompany({.name = "Druga"});
    year.AddPremises(other, {.name = "Objekat 2"});
    ASSERT_TRUE(link->Start());
    EXPECT_TRUE(link->AtRecordedLocation());
    // Moves the shared context to another company while the link keeps the location it recorded at
    // its start.
    year.Context().SetCompanyAndPremises(other, 1);
    EXPECT_FALSE(link->AtRecordedLocation());
    EXPECT_FALSE(link->ReadyForCopies());
    EXPECT_FALSE(link->CopyToRepair());
    // Not even the folder is made: the location is checked before anything is created.
    EXPECT_FALSE(fs::exists(YearPath() / "Repair"));
    year.Context().SetCompanyAndPremises(company, premises);
    EXPECT_TRUE(link->AtRecordedLocation());
    // The configuration re-pointed too: no copies until the next start.
    conf->rec.premisesId = 2;
    // The context is back at the recorded location here, so the configuration alone makes the
    // answer false.
    EXPECT_FALSE(link->ReadyForCopies());
}

TEST_F(ReplicationTest, StartClearsEnabledBeforeItsBoxes) {
    ASSERT_TRUE(link->Start());
    ASSERT_EQ(link->enabled, 1);
    conf->rec.companyId = 0;
    // The second start fails on the missing company. The flag left at 1 by the first must be
    // cleared, or polls would go on with a refused configuration.
    EXPECT_FALSE(link->Start());
    EXPECT_EQ(link->enabled, 0);
}

}  // namespace
