/*
 * Checks the upgrade of the customer debt file from 85-byte to 87-byte records. OldFile builds the
 * input from the old record type, GoldenFile spells out the expected result value by value, and
 * the fixture hands both to the shared upgrade checks together with the conversion call. Those
 * checks cover the states a folder can be in, a crash and a failing file call; the test of a file
 * held open elsewhere sets up its case itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "accounting_db/CKupZad.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
#include "platform/sys/msgbox.h"
#include "tests/accounting_db/UpgradeSweeps.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::appendValue;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

// The message must match the one the conversion shows, character for character, since the folder
// check compares against it.
constexpr char16_t kWarning[] =
    u"Nije uspelo prebacivanje tabele zaduženja kupaca na novu verziju.\n"
    u"Potreban je ekskluzivni pristup fajlovima.";

// The 12 bytes ahead of the records: the count, the record size and a header size of 0.
std::string Prefix(int32_t count, int32_t size) {
    std::string out;
    appendValue(out, count);
    appendValue(out, size);
    appendValue(out, int32_t{0});
    return out;
}

KupZadOldRecord Old(int32_t partner, const char* text) {
    KupZadOldRecord r;
    std::memset(&r, 0x5A, sizeof r);  // the dropped bytes are not zero
    r.partner = partner;
    r.kind = -998;
    r.value6 = 6;
    r.value10 = 10;
    r.cardId = 12;
    r.document = 16;
    std::memset(r.text, 0, sizeof r.text);
    // Copies no terminating zero, so a text of 21 characters fills the field completely and its
    // end is given by the field size alone.
    std::memcpy(r.text, text, std::min(std::strlen(text), sizeof r.text));
    r.amount = -12.5;
    r.date = 1718000000;
    r.dueDate = 1718086400;
    r.status = 57;
    r.cardRecord = 59;
    r.value63 = 63;
    r.value65 = 65;
    r.value69 = 69;
    return r;
}

std::string OldFile() {
    std::string out = Prefix(2, 85);
    appendValue(out, Old(1, "Račun 17"));
    appendValue(out, Old(2, "123456789012345678901"));  // all 21 bytes, no zero
    return out;
}

// The same debts written out field by field.
std::string GoldenFile() {
    // The text field grows from 21 to 35 bytes while other bytes are dropped, so a record gains 2
    // bytes in total. The values are appended one at a time so that the expectation does not
    // depend on the record type under test.
    std::string out = Prefix(2, 87);
    for (auto [partner, text] : {std::pair{1, "Račun 17"}, std::pair{2, "123456789012345678901"}}) {
        std::string r;
        appendValue(r, int32_t{partner});
        appendValue(r, int16_t{-998});
        appendValue(r, int32_t{6});
        appendValue(r, int16_t{10});
        appendValue(r, int32_t{12});
        appendValue(r, int32_t{16});
        // A full 21-byte text must be followed by 14 zeros, not by the bytes that came after it in
        // the old record.
        std::string t(35, '\0');
        std::memcpy(t.data(), text, std::strlen(text));
        r += t;
        appendValue(r, -12.5);
        appendValue(r, int32_t{1718000000});
        appendValue(r, int32_t{1718086400});
        appendValue(r, int16_t{57});
        appendValue(r, int32_t{59});
        appendValue(r, int16_t{63});
        appendValue(r, int32_t{65});
        appendValue(r, int32_t{69});
        EXPECT_EQ(r.size(), 87u);
        out += r;
    }
    return out;
}

class KupZadConversionTest : public ::testing::Test {
protected:
    // Declared ahead of dat and old, whose initialisers use it; members are initialised in this
    // order.
    testing_support::TempDir dir;
    testing_support::ScopedSleeper fast;
    fs::path dat = dir.path() / "KupZad.dat";
    fs::path old = dir.path() / "KupZad.old";

    upgrade_test::Folder Folder() const { return upgrade_test::FolderBytes(dir.path()); }
    upgrade_test::Upgrade Upgrade() const {
        return {dir.path(), "KupZad.dat", OldFile(), GoldenFile(), {}, [this] { return ConvertCustomerDebtFile(dir.folder()); }};
    }
};

TEST_F(KupZadConversionTest, FolderStates) {
    // By the rows, the three flags are the result of the call, whether the warning appears, and
    // whether the file is converted. A file already at 87 succeeds untouched. An existing
    // KupZad.old stops the conversion if it differs from the debt file, but not if it is
    // identical.
    upgrade_test::ExpectFolderStates(
        Upgrade(), kWarning,
        {
            {"no debt file", [] {}, true, false, false},
            {"an empty file", [&] { writeFileBytes(dat, ""); }, true, false, false},
            {"already 87", [&] { writeFileBytes(dat, GoldenFile()); }, true, false, false},
            {"record size 50", [&] { writeFileBytes(dat, Prefix(0, 50)); }, false, true, false},
            {"85", [&] { writeFileBytes(dat, OldFile()); }, true, false, true},
            {"a different old file", [&] { writeFileBytes(dat, OldFile()); writeFileBytes(old, "other"); }, false,
             true, false},
            {"an old file identical to it", [&] { writeFileBytes(dat, OldFile()); writeFileBytes(old, OldFile()); },
             true, false, true},
        });
}

TEST_F(KupZadConversionTest, AFileHeldOpenElsewhereIsLeftAlone) {
    writeFileBytes(dat, OldFile());
    MLib::MFileRef other;  // a shared open, as the back office holds it
    other.OpenPath(dir.file("KupZad.dat"), 85, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    // Refusing the retry makes the conversion give up at once on the file it cannot open
    // exclusively.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScriptedPresenter boxes;
    boxes.answerBox(IDOK);
    EXPECT_FALSE(ConvertCustomerDebtFile(dir.folder()));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    other.Close();
    // The folder must hold the old file unchanged and nothing else, so no KupZad.old and no
    // half-written file may remain.
    EXPECT_EQ(Folder(), (std::map<std::string, std::string>{{"KupZad.dat", OldFile()}}));
}

TEST_F(KupZadConversionTest, ACrashAtAnyCallLeavesTheOldOrTheNewFileWhole) {
    // Accepts either complete file after the interruption, but no mixture of the two.
    upgrade_test::ExpectCrashAtAnyCallLeavesOldOrNew(Upgrade());
}

TEST_F(KupZadConversionTest, AFailingCallLeavesTheFolderAsItWas) {
    upgrade_test::ExpectFailingCallLeavesTheFolderAsItWas(Upgrade());
}

}  // namespace
