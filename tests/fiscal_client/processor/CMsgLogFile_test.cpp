#include "fiscal_client/processor/CMsgLogFile.h"

#include <gtest/gtest.h>

#include "fiscal_client/processor/AppMessages.h"
#include "platform/sys/msgbox.h"
#include "tests/fiscal_client/processor/MsgLogFixture.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

constexpr char16_t kBlocking[] = u"Nije moguće izdavanje računa dok se ne otkloni greška.";
const ProcessorState kNone{0, false, false};
const ProcessorState kVpfrInUse{1, true, false};
const ProcessorState kLpfrOnly{2, false, true};
const ProcessorState kBoth{1, true, true};

TEST(MsgItem, ANewItemRecordsTheProcessorStateOfItsMoment) {
    {
        MsgItem item;  // nothing installed
        EXPECT_EQ(item.processor, 0);
        EXPECT_EQ(item.vpfrAvailable, 0);
        EXPECT_EQ(item.lpfrAvailable, 0);
        EXPECT_EQ(item.silent, 1);
        EXPECT_EQ(item.writeToLog, 1);
        EXPECT_EQ(item.blocking, 0);
        EXPECT_EQ(item.code, 0);
    }
    FixedProcessorState source;
    source.state = kLpfrOnly;
    const MsgList list = MakeMsgList(u"tekst", false, true, kSeverityWarning, false);
    source.state = kNone;
    ASSERT_EQ(list.size(), 1u);
    const MsgItem& item = list[0];
    EXPECT_EQ(item.processor, 2);
    EXPECT_EQ(item.lpfrAvailable, 1);
    EXPECT_EQ(item.vpfrAvailable, 0);
    EXPECT_EQ(item.text, u"tekst");
    EXPECT_EQ(item.silent, 0);
    EXPECT_EQ(item.blocking, 1);
    EXPECT_EQ(item.severity, 1);
    EXPECT_EQ(item.writeToLog, 0);
    EXPECT_EQ(item.code, 0);
}

enum Box { kNoBox, kShown, kShownBlocked };

struct LineCase {
    const char* what;
    ProcessorState state;
    int code;
    int severity;
    const char16_t* text;
    const char16_t* field;
    bool pin;
    bool silent;
    bool blocking;
    const char16_t* line;  // logged, without its time
    Box box;               // kShownBlocked: the line, then the blocking line
    unsigned icon;
};

// One item through ShowMessages: its line in the log, the box and its icon.
TEST_F(MsgLogTest, AnItemGivesItsLineAndBox) {
    const LineCase cases[] = {
        {"2100 with the LPFR in use", kLpfrOnly, 2100, 0, u"", u"", false, false, false,
         u"LPFR: greška: 2100 Netačan PIN kod.", kShown, MB_ICONEXCLAMATION},
        {"1100 with the VPFR in use", kVpfrInUse, 1100, 0, u"", u"", false, false, false,
         u"VPFR: upozorenje: 1100 Memorija LPFR je popunjena preko 90%. Potrebno je prebacivanje podataka u SUF.",
         kShown, MB_ICONASTERISK},
        {"2100 with none in use", kNone, 2100, 0, u"", u"", false, false, false, u"Greška: 2100 Netačan PIN kod.",
         kShown, MB_ICONEXCLAMATION},
        {"1500 silent with only the LPFR: blocking and shown", kLpfrOnly, 1500, 0, u"", u"", false, true, false,
         u"LPFR: upozorenje: 1500 Potreban je unos PIN koda.", kShownBlocked, MB_ICONEXCLAMATION},
        {"1500 silent with the VPFR available: only logged", kBoth, 1500, 0, u"", u"", false, true, false,
         u"VPFR: upozorenje: 1500 Potreban je unos PIN koda.", kNoBox, 0},
        {"never-tested processors both count: not blocking", {2, true, true}, 1300, 0, u"", u"", false, true, true,
         u"LPFR: upozorenje: 1300 Bezbednosni element nije umetnut.", kNoBox, 0},
        {"2801 field items, none in use", kNone, 2801, 0, u"", u"items", false, false, false,
         u"Greška: 2801 items Podatak premašuje dozvoljenu dužinu.", kShown, MB_ICONEXCLAMATION},
        {"2801 field items, VPFR in use", kVpfrInUse, 2801, 0, u"", u"items", false, false, false,
         u"VPFR: greška: 2801 items Podatak premašuje dozvoljenu dužinu.", kShown, MB_ICONEXCLAMATION},
        {"2806 in PIN context, no field name", kNone, 2806, 0, u"", u"pin", true, false, false,
         u"Greška: 2806 Neodgovarajući format PIN koda.", kShown, MB_ICONEXCLAMATION},
        {"2806 outside PIN context, no field name", kNone, 2806, 0, u"", u"items", false, false, false,
         u"Greška: 2806 Neispravan format podatka.", kShown, MB_ICONEXCLAMATION},
        {"1999 outside PIN context keeps blocking set", kVpfrInUse, 1999, 0, u"", u"", false, false, true,
         u"VPFR: upozorenje: 1999 Nije specificiran tip upozorenja.", kShownBlocked, MB_ICONEXCLAMATION},
        {"1999 outside PIN context keeps blocking clear", kLpfrOnly, 1999, 0, u"", u"", false, false, false,
         u"LPFR: upozorenje: 1999 Nije specificiran tip upozorenja.", kShown, MB_ICONASTERISK},
        {"1999 in PIN context with only the LPFR", kLpfrOnly, 1999, 0, u"", u"", true, true, false,
         u"LPFR: upozorenje: 1999 Nije uspela verifikacija PIN koda.", kShownBlocked, MB_ICONEXCLAMATION},
        {"a blocking code with the VPFR clears a blocking flag", kVpfrInUse, 2110, 0, u"", u"", false, true, true,
         u"VPFR: greška: 2110 Prekoračen broj unosa PIN. Bezbednosni element je blokiran.", kNoBox, 0},
        {"severity 2, code 0", kLpfrOnly, 0, 2, u"Nema veze sa PFR-om.", u"", false, false, false,
         u"Greška: Nema veze sa PFR-om.", kShown, MB_ICONEXCLAMATION},
        {"severity 1, code 0", kLpfrOnly, 0, 1, u"Pažnja.", u"", false, false, false, u"Upozorenje: Pažnja.", kShown,
         MB_ICONASTERISK},
        {"severity 0, a code outside the processor's", kNone, 4000, 0, u"Obaveštenje.", u"", false, false, false,
         u"Obaveštenje.", kShown, MB_ICONASTERISK},
        {"a processor code outside the table keeps its text", kLpfrOnly, 2999, 0, u"Drugo.", u"", false, false,
         false, u"LPFR: greška: 2999 Drugo.", kShown, MB_ICONEXCLAMATION},
        {"no texts: the prefixes alone", kNone, 1234, 0, u"", u"", false, false, false, u"Upozorenje: 1234 ", kShown,
         MB_ICONASTERISK},
    };
    for (const LineCase& c : cases) {
        std::filesystem::remove(LogFile());
        processor.state = c.state;
        CMsgLogFile log({}, dir.folder());
        MsgItem item;
        item.code = c.code;
        item.severity = c.severity;
        item.text = c.text;
        item.fieldName = c.field;
        item.pinContext = c.pin;
        item.silent = c.silent;
        item.blocking = c.blocking;
        const size_t before = boxes.boxes.size();
        if (c.box != kNoBox)
            boxes.answerBox(IDOK);
        log.ShowMessages(MakeMsgList(item));
        EXPECT_EQ(Messages(), std::vector<std::u16string>{c.line}) << c.what;
        if (c.box == kNoBox) {
            EXPECT_EQ(boxes.boxes.size(), before) << c.what;
            continue;
        }
        ASSERT_EQ(boxes.boxes.size(), before + 1) << c.what;
        std::u16string want = c.line;
        if (c.box == kShownBlocked)
            want += std::u16string(u"\n") + kBlocking;
        EXPECT_EQ(Utf8(boxes.boxes.back().text), Utf8(want)) << c.what;
        EXPECT_EQ(boxes.boxes.back().type, MB_OK | c.icon) << c.what;
    }
}

}  // namespace
