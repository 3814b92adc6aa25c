// The start-up reads the register's settings file and stops on a receipt
// file it could not convert.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <cstring>
#include <filesystem>
#include <string>

#include "accounting_db/ReceiptRecords.h"
#include "fiscal_client/processor/PfrHost.h"
#include "foundation/ui/CLoginDlg.h"
#include "foundation/users/UserRecord.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "register_app/settings/CTrobConf.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/support/Hex.h"
#include "tests/support/Peer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

namespace fs = std::filesystem;
using app_test::DemoStartTest;
using testing_support::fileBytes;
using testing_support::setValueAt;
using testing_support::valueAt;
using testing_support::writeFileBytes;

constexpr size_t kFormatVersionAt = 457;
constexpr char16_t kShopKey[] = u"00112233445566778899AABBCCDDEEFF";
constexpr char kShopVpfrUrl[] = "https://vpfr.prodavnica.test/";
constexpr char16_t kMasterPassword[] = u"Glavna12";

class SettingsStart : public DemoStartTest {
protected:
    fs::path Config() const { return data / "TrobCfg.dat"; }
    fs::path SettingsFile() const { return settings.user() / "Lumvar" / "Trob.ini"; }

    // The record as an older release left it: the next start upgrades it.
    void MakeVersion2() {
        std::string b = fileBytes(Config());
        ASSERT_EQ(b.size(), sizeof(ConfRecord));
        setValueAt<int16_t>(b, kFormatVersionAt, 2);
        writeFileBytes(Config(), b);
    }
};

// A shop's settings file, written by hand: the master password's transform,
// its own scramble key (the demo's secrets are stored under it) and the
// virtual processor's address that an upgraded record takes.
TEST_F(SettingsStart, TheSettingsFileGivesTheMasterPasswordTheScrambleKeyAndTheProcessorAddress) {
    {
        conf_test::ScopedRegisterSettings shop({{u"ScrambleKey", kShopKey}});
        ASSERT_NO_FATAL_FAILURE(Seed());
    }
    ASSERT_NO_FATAL_FAILURE(MakeVersion2());
    fs::create_directories(SettingsFile().parent_path());
    writeFileBytes(SettingsFile(), "[Settings]\nAdminMasterPassword=" +
                                       testing_support::toHex(*users::UserPasswordTransform(kMasterPassword)) +
                                       "\nScrambleKey=" + sys::toUtf8(kShopKey) + "\nVpfrUrl=" + kShopVpfrUrl + "\n");

    // The real login dialog; record 1 ("Kasir", password 1234) is the
    // Administrator's place, so the master password logs it in.
    users::ScopedLoginRunner realLogin{[](users::CUser& u) {
        CLoginDlg dialog(u);
        dialog.exec();
    }};
    testing_support::onNextModal<CLoginDlg>([](CLoginDlg* dialog) {
        plat::findControlAs<QLineEdit>(dialog, CLoginDlg::kPasswordId)->setFocus();
        testing_support::typeText(QString::fromStdU16String(kMasterPassword));
        testing_support::typeKey(Qt::Key_Return);
    });
    int pinAsked = 0;
    prepare = [&](CTrobApp& a) {
        a.SetPinAsker([&](std::u16string_view) {
            ++pinAsked;
            return std::optional<std::u16string>();
        });
    };
    ASSERT_EQ(Run(), std::nullopt);
    EXPECT_EQ(user.GetLoggedInNo(), 1) << "the master password of the settings file";

    EXPECT_EQ(app->Conf()->rec.vpfrUrl.get(), sys::fromUtf8(kShopVpfrUrl)) << "the upgrade's address";
    EXPECT_EQ(valueAt<int16_t>(fileBytes(Config()), kFormatVersionAt), 3);
    EXPECT_EQ(GetPfrHost().Secret(PfrSecret::LpfrPin), u"1234") << "unscrambled with the shop's key";
    EXPECT_TRUE(lpfr.Logic().PinVerified()) << "the processor took the stored PIN";
    EXPECT_EQ(pinAsked, 0);
    EXPECT_TRUE(boxes.boxes.empty());
}

// An old receipt file that another register holds cannot be converted: the
// converter's warning, and the start ends before the login with the record
// left for the next start, which converts it.
TEST_F(SettingsStart, AReceiptFileThatCannotBeConvertedEndsTheStart) {
    ASSERT_NO_FATAL_FAILURE(Seed());
    ASSERT_NO_FATAL_FAILURE(MakeVersion2());
    const fs::path receipts = data / "TrRac01.dat";
    TROBHDR_OLD old;
    std::memset(&old, 0, sizeof old);
    old.registerNo = 1;
    old.total = 12.5;
    old.payment1 = 12.5;
    std::string bytes = testing_support::le32({1, sizeof old, 4, 0});
    testing_support::appendValue(bytes, old);
    writeFileBytes(receipts, bytes);

    int logins = 0;
    users::ScopedLoginRunner countLogins{[&](users::CUser& u) {
        ++logins;
        u.SetLoggedInNo(1);
    }};
    {
        testing_support::Peer otherRegister;
        ASSERT_EQ(otherRegister.open(sys::fromUtf8(receipts.string()), false), "ok");
        testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
        testing_support::ScopedSleeper fast;
        boxes.answerBox(IDOK);
        EXPECT_EQ(Run(), 1);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text,
                  u"Nije uspelo prebacivanje tabele trob računa na novu verziju za kasu 1\n"
                  u"Potreban je ekskluzivni pristup fajlovima.");
        EXPECT_EQ(logins, 0) << "no login after a failed conversion";
        EXPECT_EQ(fileBytes(receipts), bytes);
        EXPECT_EQ(valueAt<int16_t>(fileBytes(Config()), kFormatVersionAt), 2);
    }

    EXPECT_EQ(Run(), std::nullopt) << "the next start converts it";
    EXPECT_EQ(logins, 1);
    EXPECT_EQ(valueAt<int32_t>(fileBytes(receipts), 4), int32_t(sizeof(TROBHDR)));
    EXPECT_EQ(valueAt<int16_t>(fileBytes(Config()), kFormatVersionAt), 3);
}

}  // namespace
