/*
 * Checks the settings record kept in TrobCfg.dat, both in memory and as raw bytes on disk.
 * Constructing a CTrobConf loads the file or starts a new record, runs the upgrade steps its
 * version needs and saves the result. A test therefore writes its bytes first, constructs, and
 * then compares the record with the file. Offsets are written out as numbers instead of taken from
 * ConfRecord, so a moved field fails here even when loading and saving still agree with each
 * other. Later tests cover failed saves, completeness, the dialog's snapshot and the accounting
 * path.
 */
#include "register_app/settings/CTrobConf.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "accounting_db/ReceiptRecords.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/support/Peer.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

namespace fs = std::filesystem;
using conf_test::ConfTest;
using conf_test::SameBytes;
using testing_support::setValueAt;
using testing_support::valueAt;

// A new record carries this address unless a VpfrUrl setting replaces it, and upgrade step 2 puts
// it in place of an old one.
const std::u16string kBuiltInUrl = sys::fromUtf8(REGISTER_DEFAULT_VPFR_URL);

// Reports success without touching a receipt file, so tests that are not about conversion need
// none in the folder.
bool ConvertOk(const std::u16string&, int) { return true; }

// Returns 0 when stat fails, so a missing file cannot pass for one with mode 0600. The mask keeps
// the set-id and sticky bits too, and a match with 0600 rules those out as well.
unsigned ModeOf(const fs::path& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Being a set, the result does not depend on directory order. The save test uses it to see that no
// temporary file stays behind.
std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// The bytes of a new record, set by offset.
std::string NewRecordBytes() {
    std::string b(2948, '\0');
    setValueAt<int16_t>(b, 2, 1);
    // Version 3 needs no upgrade step, so a file made of these bytes loads unchanged. Tests that
    // want a step to run overwrite this field with a lower version.
    setValueAt<int16_t>(b, 457, 3);
    setValueAt<int32_t>(b, 459, 14);
    setValueAt<int16_t>(b, 963, 1);
    setValueAt<int16_t>(b, 2369, 1);
    setValueAt<uint8_t>(b, 2885, 16);
    setValueAt<double>(b, 2886, 12.7);
    setValueAt<double>(b, 2894, 7.0);
    setValueAt<int32_t>(b, 2902, -1);
    setValueAt<int16_t>(b, 2922, 1);
    setValueAt<int16_t>(b, 2924, 1);
    setValueAt<int16_t>(b, 2926, 1);
    // The address is UTF-16, hence two bytes per unit. No terminator is copied because the rest of
    // the buffer is already zero.
    std::memcpy(b.data() + 463, kBuiltInUrl.data(), 2 * kBuiltInUrl.size());
    return b;
}

// The record's memory image is also its file image, so this can be compared directly with bytes().
// Padding inside ConfRecord would break that.
std::string RecordBytes(const ConfRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }

TEST_F(ConfTest, AMissingFileIsCreatedAsANewRecord) {
    CTrobConf conf(dir.folder(), ConvertOk);
    const std::string b = bytes();
    ASSERT_EQ(b.size(), 2948u);
    EXPECT_EQ(ModeOf(file), 0600u);
    // Each row gives the offset, the value and the width in bytes, and the width picks the type to
    // read. Every value passes through a double, which holds all 8, 16 and 32-bit integers
    // exactly, so comparing with EXPECT_EQ is sound.
    struct Case { size_t at; double want; int width; } cases[] = {
        {0, 0, 2},    {2, 1, 2},       {457, 3, 2},    {459, 14, 4},   {963, 1, 2},    {2369, 1, 2},
        {2885, 16, 1}, {2886, 12.7, 8}, {2894, 7.0, 8}, {2902, -1, 4}, {2922, 1, 2},   {2924, 1, 2},
        {2926, 1, 2},
    };
    for (const auto& c : cases) {
        const double got = c.width == 1   ? valueAt<uint8_t>(b, c.at)
                           : c.width == 2 ? valueAt<int16_t>(b, c.at)
                           : c.width == 4 ? valueAt<int32_t>(b, c.at)
                                          : valueAt<double>(b, c.at);
        EXPECT_EQ(got, c.want) << "offset " << c.at;
    }
    EXPECT_EQ(conf.rec.vpfrUrl.get(), kBuiltInUrl);
    EXPECT_TRUE(SameBytes(b, NewRecordBytes())) << "everything else is zero";
    EXPECT_TRUE(SameBytes(RecordBytes(conf.rec), b));
    EXPECT_FALSE(conf.IsComplete());
    EXPECT_EQ(conf.training, 0);
}

TEST_F(ConfTest, TheVpfrAddressOfANewRecordIsTheSetting) {
    conf_test::ScopedRegisterSettings other({{u"VpfrUrl", u"https://vpfr.test/"}});
    CTrobConf conf(dir.folder(), ConvertOk);
    EXPECT_EQ(conf.rec.vpfrUrl.get(), u"https://vpfr.test/");
}

// The constructor must throw before it creates the file. Otherwise a record with an unusable
// address would be found and loaded at the next start.
TEST_F(ConfTest, AnAddressSettingThatIsNotHttpsIsAConfigurationError) {
    conf_test::ScopedRegisterSettings other({{u"VpfrUrl", u"http://vpfr.test/"}});
    EXPECT_THROW(CTrobConf(dir.folder(), ConvertOk), MLib::FileError);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ConfTest, LoadTakesWhatTheFileHoldsUpToTheRecordSize) {
    std::string thousand(1000, 'x');
    // Without a valid version the x bytes at 457 would read as 0x7878, an unknown version, and the
    // upgrade steps would alter the very bytes this case compares.
    setValueAt<int16_t>(thousand, 457, 3);
    std::string longer = NewRecordBytes() + std::string(52, 'z');
    // Register 7 differs from the new record's 1, so the case shows that the file was read and not
    // just replaced by defaults.
    setValueAt<int16_t>(longer, 2, 7);
    // A short file overlays only the front of a new record: with 1000 bytes, offsets 0 to 999 come
    // from the file and 1000 to 2947 keep their defaults. Of 3000 bytes the last 52 are dropped,
    // also from the file once it is saved.
    struct Case { const char* what; std::string file; std::string want; } cases[] = {
        {"empty", "", NewRecordBytes()},
        {"1000 bytes", thousand, thousand + NewRecordBytes().substr(1000)},
        {"3000 bytes", longer, longer.substr(0, 2948)},
    };
    for (const auto& c : cases) {
        writeBytes(c.file);
        CTrobConf conf(dir.folder(), ConvertOk);
        EXPECT_TRUE(SameBytes(RecordBytes(conf.rec), c.want)) << c.what;
        EXPECT_TRUE(SameBytes(bytes(), c.want)) << c.what << ": saved back as 2948 bytes";
    }
}

// The record holds the certificate password and the pac, so a file that others can read is
// narrowed to 0600 by opening it, not only when it is first created.
TEST_F(ConfTest, AnOpenFileBecomesPrivate) {
    writeBytes(NewRecordBytes());
    ::chmod(file.c_str(), 0644);
    CTrobConf conf(dir.folder(), ConvertOk);
    EXPECT_EQ(ModeOf(file), 0600u);
}

TEST_F(ConfTest, UpgradeRunsTheStepsTheVersionNeeds) {
    // complete, quantityMode, logDays, printGtin and vpfrUrl as loaded: 1, 1, 30, 0, "https://old/".
    struct Case {
        int16_t version;
        // Matters in step 0 only, which sets quantityMode to 2 for prefix 9 and to 0 for prefix 0.
        // From version 1 on, quantityMode keeps its loaded 1.
        uint8_t prefix;
        bool converts;
        // Step 2 is the one that calls the converter, so only a file already at version 3 leaves
        // it uncalled.
        bool converterCalled;
        int16_t quantityMode, complete;
        int32_t logDays;
        int16_t printGtin;
        bool urlReset;
        // Stays at 2 when the conversion fails. For version 7 with prefix 9, step 0 sets
        // quantityMode to 2 and step 1 clears complete, but logDays keeps 30 and the old address
        // stays.
        int16_t versionAfter;
    } cases[] = {
        {-1, 9, true, true, 2, 0, 14, 1, true, 3},  // steps 0-2
        {0, 0, true, true, 0, 0, 14, 1, true, 3},
        {7, 9, true, true, 2, 0, 14, 1, true, 3},   // unknown: taken as 0
        {1, 9, true, true, 1, 0, 14, 1, true, 3},   // steps 1-2
        {2, 9, true, true, 1, 1, 14, 1, true, 3},   // step 2
        {3, 9, true, false, 1, 1, 30, 0, false, 3}, // nothing
        {7, 9, false, true, 2, 0, 30, 0, false, 2}, // failed conversion: step 2 changes nothing
        {2, 0, false, true, 1, 1, 30, 0, false, 2},
    };
    for (const auto& c : cases) {
        std::string b = NewRecordBytes();
        setValueAt<int16_t>(b, 457, c.version);
        setValueAt<uint8_t>(b, 372, c.prefix);
        setValueAt<int16_t>(b, 0, 1);
        setValueAt<int16_t>(b, 455, 1);
        setValueAt<int32_t>(b, 459, 30);
        setValueAt<int16_t>(b, 2926, 0);
        // Clears all 480 bytes of the address field first, since a shorter address copied over the
        // built-in one would leave its tail behind.
        std::memset(b.data() + 463, 0, 480);
        const std::u16string old = u"https://old/";
        std::memcpy(b.data() + 463, old.data(), 2 * old.size());
        writeBytes(b);

        bool called = false;
        CTrobConf conf(dir.folder(), [&](const std::u16string& folder, int registerNo) {
            called = true;
            EXPECT_EQ(fs::path(sys::toUtf8(folder)), dir.path());
            EXPECT_EQ(registerNo, 1);
            return c.converts;
        });
        SCOPED_TRACE("version " + std::to_string(c.version) + ", prefix " + std::to_string(c.prefix) +
                     (c.converts ? ", converts" : ", conversion fails"));
        EXPECT_EQ(called, c.converterCalled);
        EXPECT_EQ(int(conf.rec.quantityMode), c.quantityMode);
        EXPECT_EQ(int(conf.rec.complete), c.complete);
        EXPECT_EQ(int(conf.rec.logDays), c.logDays);
        EXPECT_EQ(int(conf.rec.printGtin), c.printGtin);
        EXPECT_EQ(conf.rec.vpfrUrl.get(), c.urlReset ? kBuiltInUrl : old);
        EXPECT_EQ(int(conf.rec.formatVersion), c.versionAfter);
        // A converter that was not called counts as converted, because a version 3 record means
        // the receipt file already has the new form.
        EXPECT_EQ(conf.ReceiptFileConverted(), c.converts || !c.converterCalled);
        EXPECT_TRUE(SameBytes(bytes(), RecordBytes(conf.rec))) << "construction saves what the steps did";
    }
}

TEST_F(ConfTest, AFailedConversionIsTriedAgainAtTheNextStart) {
    std::string b = NewRecordBytes();
    setValueAt<int16_t>(b, 457, 1);
    writeBytes(b);
    {
        CTrobConf first(dir.folder(), [](const std::u16string&, int) { return false; });
        EXPECT_FALSE(first.ReceiptFileConverted());
    }
    // Step 1 was done and saved although the conversion failed, so the next start resumes at step
    // 2 and does not repeat it.
    EXPECT_EQ(valueAt<int16_t>(bytes(), 457), 2);
    int calls = 0;
    // The comma expression counts the call and then reports success.
    CTrobConf second(dir.folder(), [&](const std::u16string&, int) { return ++calls, true; });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(second.ReceiptFileConverted());
    EXPECT_EQ(valueAt<int16_t>(bytes(), 457), 3);
}

// A version-2 record of register 3 beside an old receipt file of one receipt.
class ConversionTest : public ConfTest {
protected:
    // The receipt file starts with a 16-byte header giving one record of 82 bytes. The register
    // number 3 in the settings is what leads the conversion to TrRac03.dat.
    void SetUp() override {
        std::string b = NewRecordBytes();
        setValueAt<int16_t>(b, 2, 3);
        setValueAt<int16_t>(b, 457, 2);
        writeBytes(b);
        TROBHDR_OLD old;
        std::memset(&old, 0, sizeof old);
        old.registerNo = 3;
        old.total = 12.5;
        old.payment1 = 12.5;
        receipts = testing_support::le32({1, 82, 4, 0});
        testing_support::appendValue(receipts, old);
        testing_support::writeFileBytes(receiptFile, receipts);
    }
    fs::path receiptFile = dir.path() / "TrRac03.dat";
    std::string receipts;
};

TEST_F(ConversionTest, TheReceiptFileOfThisRegisterIsConverted) {
    // No converter is passed, so the built-in conversion runs on the real file. The record grows
    // from 82 to 304 bytes, and the header's record size at offset 4 must follow.
    CTrobConf conf(dir.folder());
    EXPECT_TRUE(conf.ReceiptFileConverted());
    EXPECT_EQ(int(conf.rec.formatVersion), 3);
    const std::string now = testing_support::fileBytes(receiptFile);
    ASSERT_EQ(now.size(), 16u + 304u);
    EXPECT_EQ(valueAt<int32_t>(now, 4), 304);
}

TEST_F(ConversionTest, AReceiptFileHeldByAnotherRegisterStaysAsItWas) {
    testing_support::Peer other;
    ASSERT_EQ(other.open(sys::fromUtf8(receiptFile.string()), true), "ok");
    // The answers are set up before the constructor runs, because the conversion finds the file
    // held by the peer and may ask whether to try again.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    testing_support::ScriptedPresenter boxes;
    boxes.answerBox(IDOK);
    CTrobConf conf(dir.folder());
    EXPECT_FALSE(conf.ReceiptFileConverted());
    EXPECT_EQ(valueAt<int16_t>(bytes(), 457), 2);
    // The receipts must be untouched byte for byte, since the version left at 2 makes the next
    // start convert them from the old form.
    EXPECT_TRUE(SameBytes(testing_support::fileBytes(receiptFile), receipts));
}

// Makes the first file call of Save fail, then the second, and so on, until the chosen number is
// beyond the last call made. A failed save must leave the old file whole.
TEST_F(ConfTest, AFailingCallOfSaveLeavesTheFileAsItWas) {
    CTrobConf conf(dir.folder(), ConvertOk);
    const std::string before = bytes();
    // Makes the record differ from the file, so that old and new contents can be told apart after
    // each attempt.
    conf.rec.companyId = 5;
    for (int error : {ENOSPC, EIO}) {
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE("call " + std::to_string(nth) + ", errno " + std::to_string(error));
            // Restores the old file before the faults are armed, so this write is neither counted
            // nor made to fail.
            testing_support::writeFileBytes(file, before);
            testing_support::ScopedFileFaults faults(sys::FileCall::Any, nth, error);
            reports.clear();
            try {
                conf.Save();
            } catch (const MLib::MFileException& e) {
                EXPECT_EQ(e.Path(), conf.Path());
                EXPECT_EQ(reports.size(), 1u) << "reported before it is passed on";
                EXPECT_TRUE(SameBytes(bytes(), before));
                EXPECT_EQ(Names(dir.path()), std::set<std::string>{"TrobCfg.dat"});
                continue;
            }
            EXPECT_TRUE(SameBytes(bytes(), RecordBytes(conf.rec)));
            // Only a fault past the point where the new file is durable
            // lets the save succeed.
            if (nth > faults.io().calls(sys::FileCall::Any))
                break;
        }
    }
}

TEST_F(ConfTest, IsCompleteNeedsWhatTheProcessorInUseNeeds) {
    CTrobConf conf(dir.folder(), ConvertOk);
    // Fills in what both certificate sources need, so each case can take away one thing. It runs
    // again for every case because the changes stay in conf.rec. The negative premises number is
    // deliberate: only 0 means none.
    auto full = [](ConfRecord& r) {
        r.registerNo = 2;
        r.companyId = 1;
        r.premisesId = -3;
        r.accountingPath.set(u"/mnt/acc/2025");
        r.pac.set(u"abc");
        r.certIssuer.set(u"CA");
        r.certSerial.set(u"0A1B");
        r.certFile.set(u"/home/k/cert.p12");
        r.certPassword.set(u"x");
    };
    using Change = void (*)(ConfRecord&);
    struct Case { const char* what; Change change; bool want; } cases[] = {
        {"all set", [](ConfRecord&) {}, true},
        {"register 0", [](ConfRecord& r) { r.registerNo = 0; }, false},
        {"no company", [](ConfRecord& r) { r.companyId = 0; }, false},
        {"no premises", [](ConfRecord& r) { r.premisesId = 0; }, false},
        {"no accounting path", [](ConfRecord& r) { r.accountingPath.set(u""); }, false},
        {"no vpfr address", [](ConfRecord& r) { r.vpfrUrl.set(u""); }, false},
        {"no pac", [](ConfRecord& r) { r.pac.set(u""); }, false},
        {"store: no issuer", [](ConfRecord& r) { r.certIssuer.set(u""); }, false},
        {"store: no serial", [](ConfRecord& r) { r.certSerial.set(u""); }, false},
        {"store: no file needed", [](ConfRecord& r) { r.certFile.set(u""); r.certPassword.set(u""); }, true},
        {"file: no file", [](ConfRecord& r) { r.certSource = 0; r.certFile.set(u""); }, false},
        {"file: no password", [](ConfRecord& r) { r.certSource = 0; r.certPassword.set(u""); }, false},
        {"file: no issuer needed", [](ConfRecord& r) { r.certSource = 0; r.certIssuer.set(u""); r.certSerial.set(u""); }, true},
        {"local only: no pac or certificate",
         [](ConfRecord& r) {
             r.vpfrUsed = 0;
             r.vpfrUrl.set(u"");
             r.pac.set(u"");
             r.certIssuer.set(u"");
             r.certSerial.set(u"");
         },
         true},
        {"local only: still a company", [](ConfRecord& r) { r.vpfrUsed = 0; r.companyId = 0; }, false},
    };
    for (const auto& c : cases) {
        full(conf.rec);
        // 1 takes the certificate from the store, which needs issuer and serial; 0 takes it from a
        // file, which needs path and password. With vpfrUsed at 0 neither is asked for.
        conf.rec.certSource = 1;
        conf.rec.vpfrUsed = 1;
        conf.rec.vpfrUrl.set(kBuiltInUrl);
        c.change(conf.rec);
        EXPECT_EQ(conf.IsComplete(), c.want) << c.what;
    }
}

TEST_F(ConfTest, SnapshotKeepsOrDiscardsTheDialogsChanges) {
    CTrobConf conf(dir.folder(), ConvertOk);
    EXPECT_FALSE(conf.IsChanged()) << "no snapshot";
    conf.RestoreSnapshot();
    EXPECT_TRUE(SameBytes(RecordBytes(conf.rec), NewRecordBytes())) << "no snapshot: nothing restored";

    conf.TakeSnapshot();
    EXPECT_FALSE(conf.IsChanged());
    const std::string taken = RecordBytes(conf.rec);
    // In little-endian order 0x100 changes only the high byte, so a comparison that stopped one
    // byte short would miss it.
    conf.rec.paymentType[6] = 0x100;  // the last byte of the record
    EXPECT_TRUE(conf.IsChanged());
    conf.rec.registerNo = 9;
    conf.RestoreSnapshot();
    EXPECT_TRUE(SameBytes(RecordBytes(conf.rec), taken));
    conf.DropSnapshot();
    EXPECT_FALSE(conf.IsChanged());
}

TEST_F(ConfTest, MarkIncompleteIsStoredAtOnce) {
    CTrobConf conf(dir.folder(), ConvertOk);
    conf.rec.complete = 1;
    conf.Save();
    conf.MarkIncomplete();
    EXPECT_EQ(int(conf.rec.complete), 0);
    EXPECT_EQ(valueAt<int16_t>(bytes(), 0), 0);

    conf.rec.complete = 1;
    conf.Save();
    // The failing write shows the order: complete may become 0 in memory only once the file has
    // it, or the two would disagree.
    testing_support::ScopedFileFaults full(sys::FileCall::Write, 1, ENOSPC);
    EXPECT_THROW(conf.MarkIncomplete(), MLib::MFileException);
    EXPECT_EQ(int(conf.rec.complete), 1) << "the record follows the file";
}

TEST_F(ConfTest, TheAccountingPathIsStoredOnlyWhenItFitsWithoutLoss) {
    CTrobConf conf(dir.folder(), ConvertOk);
    // Letters are stored one byte each, Č as C8 and č as E8. The field takes 240 bytes with its
    // closing zero, so 5 + 234 = 239 characters just fit and 5 + 235 = 240 do not.
    struct Case { std::u16string path; const char* stored; } cases[] = {
        {u"/mnt/acc/2025", "/mnt/acc/2025"},
        {u"/mnt/Čačak/2025", "/mnt/\xC8" "a\xE8" "ak/2025"},
        {u"/mnt/" + std::u16string(234, u'a'), nullptr},  // 239 bytes
    };
    for (const auto& c : cases) {
        conf.SetAccountingPath(c.path);
        const std::string want = c.stored ? c.stored : sys::toUtf8(c.path);
        EXPECT_EQ(conf.rec.accountingPath.raw(), want);
        EXPECT_EQ(bytes().substr(132, want.size() + 1), want + '\0') << "saved";
    }
    // The last accepted path was saved, so file and record are equal here, and one copy serves to
    // show that a refusal changes neither.
    const std::string before = bytes();
    for (const std::u16string& refused : {std::u16string(u"/mnt/Чачак/2025"), u"/mnt/" + std::u16string(235, u'a'),
                                          std::u16string(u"/mnt/€™/x\U0001F600")}) {
        EXPECT_THROW(conf.SetAccountingPath(refused), std::invalid_argument) << sys::toUtf8(refused);
        EXPECT_TRUE(SameBytes(bytes(), before));
        EXPECT_TRUE(SameBytes(RecordBytes(conf.rec), before));
    }
}

TEST_F(ConfTest, BusinessYearIsAFourDigitFolderName) {
    struct Case { const char* folder; int want; } cases[] = {
        {"2025", 2025}, {"Trob", 0}, {"20250", 0}, {"20a4", 0}, {"0999", 999},
    };
    for (const auto& c : cases) {
        const fs::path folder = dir.path() / c.folder;
        fs::create_directory(folder);
        CTrobConf conf(sys::fromUtf8(folder.string()), ConvertOk);
        EXPECT_EQ(conf.businessYear, c.want) << c.folder;
        // A trailing slash must not hide the folder name, or the year would come out as 0.
        CTrobConf slash(sys::fromUtf8(folder.string()) + u"/", ConvertOk);
        EXPECT_EQ(slash.businessYear, c.want) << c.folder << "/";
    }
}

}  // namespace
