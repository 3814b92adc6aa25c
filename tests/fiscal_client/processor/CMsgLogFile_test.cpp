/*
 * Checks the path of a processor message from a list item to a line in the log file and, when the
 * item is to be shown, to a message box. An item copies the processor state when it is
 * constructed, and that state together with the code decides the prefix, the blocking flag and
 * whether a silent item is shown after all. The log prunes old lines when it is constructed and
 * again with a later message once more than an hour has passed. The fixture's clock, folder,
 * processor state and recorded boxes are shared by the steps of a test, so they must be set before
 * the item or log that reads them is made.
 */
#include "fiscal_client/processor/CMsgLogFile.h"

#include <gtest/gtest.h>

#include "fiscal_client/processor/AppMessages.h"
#include "platform/sys/msgbox.h"
#include "tests/fiscal_client/processor/MsgLogFixture.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

constexpr char16_t kBlocking[] = u"Nije moguće izdavanje računa dok se ne otkloni greška.";
// The fields are the processor in use (0 none, 1 VPFR, 2 LPFR), then whether the VPFR and the LPFR
// are available.
const ProcessorState kNone{0, false, false};
const ProcessorState kVpfrInUse{1, true, false};
const ProcessorState kLpfrOnly{2, false, true};
const ProcessorState kBoth{1, true, true};

TEST(MsgItem, ANewItemRecordsTheProcessorStateOfItsMoment) {
    {
        // Made before any state source exists, so this also fixes the defaults: an item is silent,
        // logged and not blocking unless someone changes it.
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
    // After the text come silent, blocking, severity and write-to-log, in that order. Three of
    // them are booleans, so a swapped pair would still compile; the checks below tell them apart.
    const MsgList list = MakeMsgList(u"tekst", false, true, kSeverityWarning, false);
    // Changing the source after the list is made shows that the item holds a copy: it still
    // reports processor 2.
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

// What the box must hold: nothing, the logged line alone, or that line followed by the sentence
// that receipts cannot be issued.
enum Box { kNoBox, kShown, kShownBlocked };

struct LineCase {
    const char* what;
    ProcessorState state;
    int code;
    int severity;
    const char16_t* text;
    const char16_t* field;
    // Whether the code arose while handling a PIN. It changes the text of 1999 and 2806, and for
    // 1999 also decides whether the blocking flag is worked out anew or left as given.
    bool pin;
    bool silent;
    bool blocking;
    const char16_t* line;  // logged, without its time
    Box box;               // kShownBlocked: the line, then the blocking line
    unsigned icon;
};

// One item through ShowMessages: its line in the log, the box and its icon.
TEST_F(MsgLogTest, AnItemGivesItsLineAndBox) {
    // For a processor code the word in the line follows the code, not the severity: with severity
    // 0, 2100 is logged as an error and 1100 as a warning. Code 1500 shows how blocking is
    // derived: with only the LPFR available, a silent item becomes blocking and is shown, while
    // with the VPFR available as well it is only logged. Code 4000 gets neither prefix nor number,
    // just its text.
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
        // The log appends, so without removing the file the lines of earlier rows would still be
        // there and the comparison with a single line would fail.
        std::filesystem::remove(LogFile());
        // Must come before the item is constructed, because the item takes the state at that
        // moment.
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
        // The recorded boxes pile up over the rows, so each row compares with the count it started
        // from.
        const size_t before = boxes.boxes.size();
        // An answer is queued only for a row that expects a box, so no unused answer is carried
        // into a later row.
        if (c.box != kNoBox)
            boxes.answerBox(IDOK);
        log.ShowMessages(MakeMsgList(item));
        // The log gets the line alone, even for a blocking item; the sentence about blocked
        // receipts belongs to the box.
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
        // The exclamation icon stands for an error or a blocking item, the asterisk for the rest.
        // So 1500 gets an exclamation when it blocks, although its line calls it a warning, while
        // 1100 gets an asterisk.
        EXPECT_EQ(boxes.boxes.back().type, MB_OK | c.icon) << c.what;
    }
}

// Relies on the defaults of a new item: silent, logged, code 0 and severity 0. Its log line is
// therefore the bare text with no prefix.
MsgItem Silent(const char16_t* text) {
    MsgItem item;
    item.text = text;
    return item;
}

TEST_F(MsgLogTest, AListIsOneBoxOfItsShownLinesAndOneLogLineEach) {
    processor.state = kVpfrInUse;
    CMsgLogFile log({}, dir.folder());

    log.ShowMessages({Silent(u"prva"), Silent(u"druga"), Silent(u"treća")});
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"prva", u"druga", u"treća"}));

    // The three items cover different routes: the first is only logged, the second is logged and
    // shown, and the third is neither. The box must hold the second alone, and the log gains two
    // lines.
    MsgList list{Silent(u"četvrta"), Silent(u"peta"), Silent(u"šesta")};
    list[1].silent = 0;
    list[2].writeToLog = 0;
    boxes.answerBox(IDOK);
    log.ShowMessages(list);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"peta");
    EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONASTERISK);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"prva", u"druga", u"treća", u"četvrta", u"peta"}));

    // A silent error still makes the box an exclamation.
    MsgList mixed{Silent(u"a"), Silent(u"b")};
    // The icon is taken from the whole list, while the text comes from the shown items only: "a"
    // is missing from the box but still decides its icon.
    mixed[0].severity = kSeverityError;
    mixed[1].silent = 0;
    boxes.answerBox(IDOK);
    log.ShowMessages(mixed);
    EXPECT_EQ(boxes.boxes.back().text, u"b");
    EXPECT_EQ(boxes.boxes.back().type, MB_OK | MB_ICONEXCLAMATION);
}

TEST_F(MsgLogTest, ALineBreakShowsTwoLinesAndLogsADash) {
    CMsgLogFile log({}, dir.folder());
    boxes.answerBox(IDOK);
    log.ShowMessages(MakeMsgList(u"Prvi red\nDrugi red\r\nTreći", false, false, kSeverityError, true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Greška: Prvi red\nDrugi red\r\nTreći");
    // Each break character becomes one dash, so \n gives one and \r\n gives two. This keeps a
    // message on one line of the file, where pruning judges each line by the time at its start.
    EXPECT_EQ(Messages(), std::vector<std::u16string>{u"Greška: Prvi red-Drugi red--Treći"});
}

TEST_F(MsgLogTest, AnEmptyListShowsAndWritesNothing) {
    CMsgLogFile log({}, dir.folder());
    log.ShowMessages({});
    log.WriteMessages({});
    EXPECT_TRUE(boxes.boxes.empty());
    // The constructor creates the file but leaves it empty; the byte order mark is written with
    // the first line, not before.
    EXPECT_EQ(Bytes(), "");
}

TEST_F(MsgLogTest, TheFileHoldsTheMarkOnceAndUtf16LinesWithTheirTime) {
    now = Local(2024, 3, 5, 9, 7);
    CMsgLogFile log({}, dir.folder());
    EXPECT_EQ(Bytes(), "");  // created, still without lines
    log.ShowMessages({Silent(u"Ђ1")});
    // The clock counts seconds, so this moves the time from 09:07 to 09:10.
    now += 3 * 60;
    log.ShowMessages({Silent(u"x")});
    EXPECT_EQ(Bytes(), "\xFF\xFE" + Utf16(u"05.03.24 09:07  \u04021\r\n05.03.24 09:10  x\r\n"));

    // Another log object, as at the next start, appends without a second mark.
    CMsgLogFile again({}, dir.folder());
    again.ShowMessages({Silent(u"y")});
    EXPECT_EQ(Bytes(), "\xFF\xFE" + Utf16(u"05.03.24 09:07  \u04021\r\n05.03.24 09:10  x\r\n05.03.24 09:10  y\r\n"));
}

// The year is written with two digits, so 2100 comes out as 00. Time 0 gives 01:00, which holds
// only in a zone one hour ahead of UTC at that moment, so the expected texts depend on the zone
// the tests run in.
TEST(LogLine, TimePrefixIsLocalAndLocaleFree) {
    struct Case {
        int64_t time;
        const char16_t* want;
    } cases[] = {
        {Local(2024, 1, 2, 3, 4), u"02.01.24 03:04  "},
        {Local(2024, 7, 31, 23, 59), u"31.07.24 23:59  "},  // summer time
        {Local(2100, 12, 1, 0, 0), u"01.12.00 00:00  "},
        {0, u"01.01.70 01:00  "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LogLinePrefix(c.time), c.want) << c.time;
}

// The year is an offset from 2000 and may carry a sign: 24 means 2024, -30 means 1970, and -31 is
// refused because it falls before 1970. Text after the minutes is ignored, and leading zeros are
// not needed. Each number also has its range, so day 32, month 13, hour 24 and minute 60 are
// refused.
TEST(LogLine, ReadsTheFiveNumbersOfAWellFormedStart) {
    struct Case {
        const char16_t* line;
        bool ok;
        int64_t time;
    } cases[] = {
        {u"05.03.24 09:07  poruka", true, Local(2024, 3, 5, 9, 7)},
        {u"5.3.24 9:7", true, Local(2024, 3, 5, 9, 7)},
        {u" 5.3.24  9:7x", true, Local(2024, 3, 5, 9, 7)},  // blanks before a number
        {u"5.3.24\t9:7", true, Local(2024, 3, 5, 9, 7)},
        {u"5.3.249:7", false, 0},                        // the year takes the hour's digits
        {u"31.12.99 23:59", true, Local(2099, 12, 31, 23, 59)},
        {u"1.1.-30 0:0", true, Local(1970, 1, 1, 0, 0)},
        {u"+1.1.24 0:0", true, Local(2024, 1, 1, 0, 0)},
        {u"1.1.-31 0:0", false, 0},                      // before 1970
        {u"32.1.24 0:0", false, 0},
        {u"0.1.24 0:0", false, 0},
        {u"1.13.24 0:0", false, 0},
        {u"1.0.24 0:0", false, 0},
        {u"1.1.24 24:0", false, 0},
        {u"1.1.24 0:60", false, 0},
        {u"1.1.24 -1:0", false, 0},
        {u"1.1.24 0", false, 0},
        {u"1/1/24 0:0", false, 0},
        {u"poruka", false, 0},
        {u"", false, 0},
        {u"1.1.99999999999 0:0", false, 0},              // beyond an int
        {u"1.1.2147483600 0:0", false, 0},               // beyond the system's years
    };
    for (const auto& c : cases) {
        int64_t time = -7;
        EXPECT_EQ(LogLineTime(c.line, time), c.ok) << Utf8(c.line);
        // The time is compared only for accepted lines; what the output holds after a refusal is
        // left open, so callers must look at the result first.
        if (c.ok) {
            EXPECT_EQ(time, c.time) << Utf8(c.line);
        }
    }
}

TEST_F(MsgLogTest, PruningKeepsWellFormedLinesNotOlderThanTheDays) {
    const std::u16string day15 = LogLinePrefix(now - 15 * 86400) + u"15 dana";
    const std::u16string day13 = LogLinePrefix(now - 13 * 86400) + u"13 dana";
    const std::u16string limit = LogLinePrefix(now - 14 * 86400) + u"tačno na granici";
    // The prefix has no seconds, so one minute is the smallest step by which a line can fall past
    // the limit.
    const std::u16string pastLimit = LogLinePrefix(now - 14 * 86400 - 60) + u"minut preko";
    const std::u16string far = u"31.12.99 23:59  daleko";
    const std::u16string huge = u"01.01.2147483600 00:00  prevelika godina";
    WriteLog({day15, u"samo slova", day13, huge, far, limit, pastLimit, u"32.01.24 00:00  loš dan"});

    // No source of days is given, so the default of fourteen applies. The constructor does the
    // pruning, which is why the lines must be written before it.
    CMsgLogFile log({}, dir.folder());
    // What stays keeps its order. A line without a readable time is dropped like an old one, and
    // so is the huge year, which the parser refuses. A time in the future is simply not too old,
    // and a line exactly fourteen days old still stays.
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{day13, far, limit}));
    EXPECT_EQ(log.LastPruneTime(), now);
}

// The accepted range is 1 to 9999. The lines of 15 and 13 days tell the outcomes apart: 30 keeps
// both, 10 keeps neither, and 0, -3 and 10000 keep only the younger one, just as 14 does.
TEST_F(MsgLogTest, TheDaysComeFromTheSourceAtEachPruningAndOutOfRangeCountsAsFourteen) {
    struct Case {
        int days;
        bool keeps15;
        bool keeps13;
    } cases[] = {
        {14, false, true}, {30, true, true}, {10, false, false}, {0, false, true},
        {-3, false, true}, {10000, false, true}, {9999, true, true}, {1, false, false},
    };
    for (const auto& c : cases) {
        const std::u16string day15 = LogLinePrefix(now - 15 * 86400) + u"15";
        const std::u16string day13 = LogLinePrefix(now - 13 * 86400) + u"13";
        WriteLog({day15, day13});
        CMsgLogFile log([&] { return c.days; }, dir.folder());
        std::vector<std::u16string> want;
        if (c.keeps15)
            want.push_back(day15);
        if (c.keeps13)
            want.push_back(day13);
        EXPECT_EQ(Lines(), want) << c.days;
    }
}

TEST_F(MsgLogTest, ALoggedMessagePrunesOnlyAfterAnHour) {
    int days = 30;
    // Constructing the log prunes at once and so starts the hour that the steps below measure.
    CMsgLogFile log([&] { return days; }, dir.folder());
    const int64_t start = now;
    const std::u16string old = LogLinePrefix(now - 20 * 86400) + u"staro";
    // Written after the constructor, so this line has not been through any pruning yet.
    WriteLog({old});
    // The line of 20 days is now past its limit, but it goes only with the next pruning, which
    // asks the source for the days again.
    days = 14;

    now = start + 30 * 60;
    log.ShowMessages({Silent(u"posle pola sata")});
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"staro", u"posle pola sata"}));
    EXPECT_EQ(log.LastPruneTime(), start);

    now = start + 60 * 60;
    log.ShowMessages({Silent(u"posle sat vremena")});
    EXPECT_EQ(Messages().size(), 3u);  // exactly an hour is not more than one

    now = start + 61 * 60;
    log.ShowMessages({Silent(u"posle 61 minut")});
    // The old line is gone while the message that set off the pruning is there, so pruning does
    // not cost the new message its place.
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"posle pola sata", u"posle sat vremena", u"posle 61 minut"}));
    EXPECT_EQ(log.LastPruneTime(), now);
    // The file is not held open between messages; the count of opens is back at zero after each is
    // written.
    EXPECT_EQ(log.OpenCount(), 0);
    EXPECT_FALSE(log.IsOpen());
}

// Whatever file call fails, the log must hold either all its earlier lines or the complete pruned
// set, with the new message at most added at the end.
TEST_F(MsgLogTest, EachFailingCallOfAPruneLeavesAWholeLog) {
    const std::u16string old = LogLinePrefix(now - 20 * 86400) + u"staro";
    const std::u16string kept = LogLinePrefix(now - 86400) + u"juče";
    const std::vector<std::u16string> before{old, kept};
    const std::vector<std::u16string> after{kept};
    for (auto call : {sys::FileCall::Open, sys::FileCall::Read, sys::FileCall::Write, sys::FileCall::Sync,
                      sys::FileCall::Close, sys::FileCall::Size, sys::FileCall::Truncate}) {
        // Fails the first call of this kind, then the second, and so on, until a run makes fewer
        // than nth such calls. The number of calls need not be known here, so the loop still
        // covers them when the pruning code changes.
        for (int nth = 1;; ++nth) {
            // Comes before the faults are set up, so preparing the file neither fails nor uses up
            // one of the counted calls.
            WriteLog(before);
            testing_support::ScopedFileFaults faults(call, nth, EIO);
            {
                CMsgLogFile log({}, dir.folder());
                // The next message (no box: silent) is logged or lost, never torn.
                log.ShowMessages({Silent(u"nova")});
            }
            // Taken after the inner scope has destroyed the log, so calls made by its destructor
            // are counted as well.
            const bool reached = faults.io().calls(call) >= nth;
            const auto lines = Lines();
            // Two copies of what was found, one for each permitted outcome. If the new message
            // arrived it is taken off both, since its presence is optional. The name old hides the
            // message string of the outer scope here.
            std::vector<std::u16string> old = lines, pruned = lines;
            if (!lines.empty() && lines.back().ends_with(u"nova"))
                old.pop_back(), pruned.pop_back();
            EXPECT_TRUE(old == before || pruned == after)
                << static_cast<int>(call) << " #" << nth << ": " << lines.size() << " lines";
            for (const char* leftover : {"Log.txt.tmp", "Log.txt.old"})
                EXPECT_FALSE(std::filesystem::exists(dir.path() / leftover)) << static_cast<int>(call) << " #" << nth;
            // Leaves only after the checks, so the last round also tests a run in which no fault
            // struck.
            if (!reached)
                break;
        }
    }
}

TEST_F(MsgLogTest, ALogThatCannotBeOpenedStillShowsTheBoxAndIsTriedAgain) {
    // The folder does not exist yet, so opening the file in it fails.
    const std::filesystem::path missing = dir.path() / "nema";
    CMsgLogFile log({}, sys::fromUtf8(missing.string()));
    boxes.answerBox(IDOK);
    log.ShowMessages(MakeMsgList(u"Poruka.", false, false, kSeverityError, true));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Greška: Poruka.");
    // A failed open must not leave the count raised, or the log would pass for open and the later
    // attempt could be skipped.
    EXPECT_EQ(log.OpenCount(), 0);

    // Once the folder exists, the same log object has to recover by itself: the next message opens
    // the file again, without a restart.
    std::filesystem::create_directory(missing);
    log.ShowMessages({Silent(u"sada ide")});
    EXPECT_TRUE(std::filesystem::exists(missing / "Log.txt"));
}

TEST_F(MsgLogTest, AppMessagesMakesTheLogAtFirstUse) {
    // Zero is outside the accepted range and counts as fourteen days, so a message reported before
    // the settings are loaded does not wipe the log: the line of 13 days stays.
    int days = 0;  // no record loaded yet
    const std::u16string day15 = LogLinePrefix(now - 15 * 86400) + u"15";
    const std::u16string day13 = LogLinePrefix(now - 13 * 86400) + u"13";
    WriteLog({day15, day13});
    AppMessages app([&] { return days; }, dir.folder());
    EXPECT_EQ(Lines().size(), 2u);  // nothing opened before the first message

    boxes.answerBox(IDOK);
    // The first report constructs the log, which prunes before the message is written. That is why
    // the line of 15 days disappears only now.
    app.ReportMessage(u"Start.", false, false, kSeverityWarning, true);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"13", u"Upozorenje: Start."}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Upozorenje: Start.");
    // Repeated calls give the same object, so the time of the last pruning is kept from one
    // message to the next.
    EXPECT_EQ(&app.Log(), &app.Log());

    app.ReportMessage(u"Samo u logu.", true, false, kSeverityNone, true);
    // Silent and not to be logged, so it leaves no trace; the log and the number of boxes must
    // stay as they were.
    app.ReportMessage(u"Nigde.", true, false, kSeverityNone, false);
    EXPECT_EQ(Messages(), (std::vector<std::u16string>{u"13", u"Upozorenje: Start.", u"Samo u logu."}));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace
