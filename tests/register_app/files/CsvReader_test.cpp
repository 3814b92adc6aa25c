/*
 * Tests CsvReader from the single cell up to the whole file: typing a cell, splitting a line,
 * choosing the separator, telling a header from data, and refusing files that are damaged or too
 * large. CsvFixture provides the folder and turns the reader's reports into message boxes, so a
 * test can compare both the result and the exact text shown. After a read, the outcome is taken
 * from the reader's public fields, such as rows, columns and separator. File faults and a child
 * process with little memory cover what ordinary input cannot reach.
 */
#include "register_app/files/CsvReader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "tests/register_app/files/CsvFixture.h"
#include "tests/support/ScopedFileFaults.h"

namespace {

using MLib::MVariant;
using MLib::VarType;
using namespace csv_test;

// One cell and what it should become. i counts only for an integer and d only for a double; for
// text the expected value is the field itself, so neither is filled in.
struct ParseCase {
    const char16_t* field;
    VarType type;
    int i = 0;
    double d = 0;
};

// The caller sets the locale; the name passed here only labels the failures.
void ExpectCells(const char* locale) {
    // A cell becomes a number only if nothing is lost by it. A leading zero before another digit
    // keeps it text, so a code such as 007 stays whole, while 0 and 0.5 are numbers. A space is
    // accepted before the digits but not after them. Both the point and the comma mark decimals.
    // The integers end at 2147483647 on either side of zero, and anything beyond stays text
    // instead of turning into a double.
    const ParseCase cases[] = {
        {u"12", MLib::VT_I4, 12},
        {u"-12", MLib::VT_I4, -12},
        {u" 12", MLib::VT_I4, 12},
        {u"12 ", MLib::VT_BSTR},
        {u"1.5", MLib::VT_R8, 0, 1.5},
        {u"1,5", MLib::VT_R8, 0, 1.5},
        {u",5", MLib::VT_R8, 0, 0.5},
        {u"-2,25", MLib::VT_R8, 0, -2.25},
        {u"0", MLib::VT_I4, 0},
        {u"0.5", MLib::VT_R8, 0, 0.5},
        {u"007", MLib::VT_BSTR},
        {u"00.5", MLib::VT_BSTR},
        {u"-012", MLib::VT_BSTR},
        {u"2147483647", MLib::VT_I4, 2147483647},
        {u"-2147483647", MLib::VT_I4, -2147483647},
        {u"2147483648", MLib::VT_BSTR},
        {u"-2147483648", MLib::VT_BSTR},
        {u"99999999999", MLib::VT_BSTR},
        {u"12a", MLib::VT_BSTR},
        {u"1 2", MLib::VT_BSTR},
        {u"+5", MLib::VT_BSTR},
        {u"1.2.3", MLib::VT_BSTR},
        {u"1-2", MLib::VT_BSTR},
        {u"--1", MLib::VT_BSTR},
        {u"-", MLib::VT_BSTR},
        {u"", MLib::VT_BSTR},
        {u"Šifra", MLib::VT_BSTR},
    };
    for (const auto& c : cases) {
        const MVariant v = CsvReader::ParseCell(c.field);
        const std::string where = sys::toUtf8(c.field) + " under " + locale;
        // Stops at a wrong type, since the getters below depend on it. The doubles can be compared
        // exactly because halves and quarters have exact binary forms.
        ASSERT_EQ(v.GetType(), c.type) << where;
        if (c.type == MLib::VT_I4)
            EXPECT_EQ(v.GetInt(), c.i) << where;
        else if (c.type == MLib::VT_R8)
            EXPECT_EQ(v.GetDouble(), c.d) << where;
        else
            EXPECT_EQ(v.GetWString(), c.field) << where;  // text stays as it was
    }
}

TEST(CsvParseCell, TypesCellsTheSameUnderEveryLocale) {
    ExpectCells("C");
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    // These locales write decimals with a comma, which would change the result of any conversion
    // that follows the locale. The first one installed is enough; on a machine with none of them
    // only the first run counts.
    for (const char* name : {"sr_RS.UTF-8@latin", "sr_RS.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            ExpectCells(name);
            break;
        }
    // Reached even after a failed ASSERT in ExpectCells, which leaves only that function, so later
    // tests in this process start from the old locale.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CsvSplitLine, FieldsQuotesAndSeparators) {
    // A field counts as quoted only if its closing mark is followed at once by a separator or the
    // end of the line; otherwise it is cut at the next separator and keeps its marks. Inside a
    // quoted field two marks stand for one: "x;""y""";z gives x;"y" and then z. A separator at the
    // very end adds no field, but an empty field between two separators is kept.
    struct Case { const char16_t* line; std::vector<std::u16string> fields; } cases[] = {
        {u"a;;b", {u"a", u"", u"b"}},
        {u"a;b;", {u"a", u"b"}},  // no empty last field
        {u"\"a;b\";c", {u"a;b", u"c"}},
        {u"\"a\"\"b\"", {u"a\"b"}},
        {u"\"x;\"\"y\"\"\";z", {u"x;\"y\"", u"z"}},
        {u"\"ab\"c;d", {u"\"ab\"c", u"d"}},  // quoted only in part: raw
        {u"\"\"", {u""}},
        {u"\"\";x", {u"", u"x"}},
        {u"\"open;x", {u"\"open", u"x"}},  // never closed: raw
        {u"a\"\"b;c", {u"a\"\"b", u"c"}},  // unquoted fields keep their pairs
        {u"\"a;b;\"c", {u"\"a", u"b", u"\"c"}},  // no closing mark after either opening one
        {u"\"a\";\"b;\"c\"", {u"a", u"b;\"c"}},  // the last mark closes the second field
        {u"", {}},
    };
    // Starts with a leftover and is reused for every case, so SplitLine has to clear it, also for
    // the empty line that yields no fields.
    std::vector<std::u16string> fields{u"stale"};
    for (const auto& c : cases) {
        CsvReader::SplitLine(c.line, fields, u';');
        EXPECT_EQ(fields, c.fields) << sys::toUtf8(c.line);
    }
}

// Shapes that once took seconds each: every field opening a quotation that
// never closes, and one field of doubled quotation marks.
TEST(CsvSplitLine, LongLinesOfQuotationMarks) {
    // Makes 60000 fields in 180000 characters. If each opening mark led to a fresh search through
    // the rest of the line, the work would grow with the square of the length.
    std::u16string opened;
    for (int i = 0; i < 60000; ++i)
        opened += u"\"x;";
    std::vector<std::u16string> fields;
    CsvReader::SplitLine(opened, fields, u';');
    EXPECT_EQ(fields, std::vector<std::u16string>(60000, u"\"x"));

    // Between the outer marks stand 2^20 marks, which pair up into 2^19. The z shows that the
    // right mark was taken as the closing one.
    const std::u16string doubled = u"\"" + std::u16string(1 << 20, u'"') + u"\";z";
    CsvReader::SplitLine(doubled, fields, u';');
    EXPECT_EQ(fields, (std::vector<std::u16string>{std::u16string(1 << 19, u'"'), u"z"}));
}

TEST(CsvRead, AFileOverTheLimitIsRefusedUnread) {
    CsvFixture f;
    const std::u16string path = f.Write("t.csv", "10;a\n11;b\n");
    // One byte over 16 MB. The two good lines at the start would load, so the line count of 0
    // below shows that the size was checked first.
    std::filesystem::resize_file(f.dir.path() / "t.csv", (16 << 20) + 1);  // sparse: no time to write
    CsvReader reader(f.report);
    EXPECT_FALSE(reader.Read(path, false));
    EXPECT_EQ(reader.lineCount, 0);
    EXPECT_EQ(f.Shown(), std::vector<std::u16string>{Error(
                             u"Fajl " + path +
                             u" je prevelik (najviše 16 MB) i nije učitan. Proverite fajl ili ga zamenite ispravnim.")});

    std::filesystem::resize_file(f.dir.path() / "t.csv", 16 << 20);  // at the limit: read
    // A second fixture, because the first one already holds the message of the refused file.
    // LoadLines is enough for this check of size, as the padding is not a table.
    CsvFixture g;
    CsvReader atLimit(g.report);
    EXPECT_TRUE(atLimit.LoadLines(path));
    EXPECT_TRUE(g.Shown().empty());
}

#ifndef REGISTER_SANITIZED  // the sanitizers reserve far more address space than any limit here
// Runs the read in a child whose address space may grow by at most budget
// bytes: the exit status is 0 when it refused the file, 1 when it read it, 2
// when memory ran out.
int ReadInLimitedMemory(const std::u16string& path, size_t budget) {
    // The address limit applies to a whole process, so it is set in a child and the test process
    // keeps its own memory.
    const pid_t child = ::fork();
    if (child == 0) {
        long pages = 0;
        // The first number in statm is the size of the process in pages. The limit is that size in
        // bytes plus the budget, so what the child inherited is not charged to the reader. If it
        // can't be read, the budget alone is the limit.
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + budget;
        const rlimit address{limit, limit};
        ::setrlimit(RLIMIT_AS, &address);
        try {
            // Reports are dropped here, as only the exit status leaves the child. It ends with
            // _exit so that the exit handlers and buffered output copied from the test process do
            // not run twice.
            CsvReader reader([](std::u16string_view) {});
            ::_exit(reader.Read(path, false) ? 1 : 0);
        } catch (const std::bad_alloc&) {
            ::_exit(2);
        }
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which is none of the three results.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// A damaged side file of many short cells (a long run of separators, a
// great many lines) is refused by its cell count, in memory a small
// multiple of its size; one at the limit is read.
TEST(CsvRead, AFileOfTooManyCellsIsRefusedInLittleMemory) {
    const std::u16string refused = u" je prevelik (najviše 65536 polja) i nije učitan. Proverite fajl ili ga zamenite ispravnim.";
    std::string atLimit;
    // 32768 lines of two cells make exactly 65536, so one line more gives the 65538 of the last
    // case.
    for (int i = 0; i < 32768; ++i)
        atLimit += "1;a\n";
    // The refused files are all well below 16 MB, so the size limit can't be what stops them. The
    // first is one line with millions of empty cells, the second has few cells in a line but too
    // many lines: the count has to run over the whole file.
    struct Case { const char* what; std::string text; bool read; } cases[] = {
        {"a 10 MB line of separators", std::string(10 << 20, ';') + "\n", false},
        {"a million lines of one cell", [] {
             std::string t;
             for (int i = 0; i < 1'000'000; ++i)
                 t += "x\n";
             return t;
         }(), false},
        {"65536 cells", atLimit, true},
        {"65538 cells", atLimit + "2;b\n", false},
    };
    for (const auto& c : cases) {
        CsvFixture f;
        const std::u16string path = f.Write("t.csv", c.text);
        CsvReader reader(f.report);
        EXPECT_EQ(reader.Read(path, false), c.read) << c.what;
        if (c.read) {
            EXPECT_EQ(reader.rows.size(), 32768u) << c.what;
            EXPECT_TRUE(f.Shown().empty()) << c.what;
            continue;
        }
        // A refusal must leave no partial table that a caller could use by mistake.
        EXPECT_TRUE(reader.rows.empty()) << c.what;
        EXPECT_EQ(f.Shown(), std::vector<std::u16string>{Error(u"Fajl " + path + refused)}) << c.what;
#ifndef REGISTER_SANITIZED
        // The budget is eight times the file: 16 million bytes for the 2 MB of one-cell lines. A
        // reader that built all cells first and counted them afterwards would risk running out and
        // ending with 2.
        EXPECT_EQ(ReadInLimitedMemory(path, 8 * c.text.size()), 0) << c.what << ": 2 is out of memory";
#endif
    }
}

TEST(CsvDetectSeparator, ChoosesTheSeparatorEveryLineAgreesOn) {
    // A separator qualifies by giving the same number of fields in every line, and the one with
    // more fields wins. In the first text the comma gives 2, 2, 2 but the semicolon 1, 2, 1. In
    // the second both agree, and three tab fields beat two comma fields. The semicolon wins a tie,
    // and is also what remains, with a count of 1, when nothing splits the lines.
    struct Case { const char* what; std::string text; char16_t separator; int count; } cases[] = {
        {"comma consistent, semicolon not", "1,a\n2,b;c\n3,d\n", u',', 2},
        {"three tab fields over two comma fields", "1\ta,b\tc\n2\td,e\tf\n", u'\t', 3},
        {"semicolon", "1;a\n2;b\n", u';', 2},
        {"no candidate in any line", "abc\ndef\n", u';', 1},
        {"semicolon wins a tie with comma", "1;a,b\n2;c,d\n", u';', 2},
    };
    for (const auto& c : cases) {
        CsvFixture f;
        CsvReader reader(f.report);
        ASSERT_TRUE(reader.LoadLines(f.Write("t.csv", c.text))) << c.what;
        EXPECT_EQ(reader.DetectSeparator(), c.count) << c.what;
        EXPECT_EQ(reader.separator, c.separator) << c.what;
    }
}

TEST(CsvRead, HeaderDetectedFromTheCellTypes) {
    // Without the hint, the first line is a header if its cell types differ from those below it:
    // two texts over an integer and a text, for example. With the hint it is one even when the
    // types agree. The column types come from the data, not from the titles. A file of one line
    // keeps it as a row and gets no columns, even where the hint sets hasHeader.
    struct Case {
        const char* what;
        std::string text;
        bool hint;
        bool header;
        size_t rows;
        std::vector<std::u16string> names;
        std::vector<VarType> types;
    } cases[] = {
        {"titles over numbers", "Šifra;Opis\n10;Pasoš\n11;Lična karta\n", false, true, 2,
         {u"Šifra", u"Opis"}, {MLib::VT_I4, MLib::VT_BSTR}},
        {"two texts over an integer and a double", "a;b\n1;2,5\n", false, true, 1, {u"a", u"b"},
         {MLib::VT_I4, MLib::VT_R8}},
        {"same types: no header", "1;a\n2;b\n", false, false, 2, {u"", u""}, {MLib::VT_I4, MLib::VT_BSTR}},
        {"the hint takes the first line", "x;a\ny;b\n", true, true, 1, {u"x", u"a"},
         {MLib::VT_BSTR, MLib::VT_BSTR}},
        {"a single line is data", "10;Pasoš\n", false, false, 1, {}, {}},
        {"a single line stays data under the hint", "Šifra;Opis\n", true, true, 1, {}, {}},
    };
    for (const auto& c : cases) {
        CsvFixture f;
        CsvReader reader(f.report);
        // The mark in front makes the reader take the text as UTF-8; bytes without a mark can be
        // read as code page 1250, which would spoil the Serbian letters in the names.
        ASSERT_TRUE(reader.Read(f.Write("t.csv", "\xEF\xBB\xBF" + c.text), c.hint)) << c.what;
        EXPECT_EQ(reader.hasHeader, c.header) << c.what;
        EXPECT_EQ(reader.rows.size(), c.rows) << c.what;
        std::vector<std::u16string> names;
        std::vector<VarType> types;
        for (const auto& col : reader.columns) {
            names.push_back(col.name);
            types.push_back(col.type);
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(types, c.types) << c.what;
        EXPECT_TRUE(f.Shown().empty()) << c.what;
    }
}

// The bytes of a two-line table in each form the reader accepts, and files
// it must refuse with their message.
TEST(CsvRead, FilesAndTheirMessages) {
    const std::string utf16 = "\xFF\xFE" + testing_support::utf16le(u"10;Pasoš\r\n11;L\r\n");
    // Blank lines at the end are ignored, but one between two rows makes the file invalid. Byte 9E
    // is ž in code page 1250. A missing file produces two messages, first that it was not found
    // and then that it holds no data, and the order is checked.
    struct Case {
        const char* what;
        std::string bytes;  // "" with missing: no file
        bool missing;
        std::vector<std::u16string> firstColumn;  // empty: the read fails
        std::vector<std::u16string> messages;     // %s: the path
    } cases[] = {
        {"UTF-16LE with mark", utf16, false, {u"10:Pasoš", u"11:L"}, {}},
        {"UTF-8 with mark", "\xEF\xBB\xBF" "Šifra;Opis\n10;Državljanin\n11;Stranac\n", false,
         {u"10:Državljanin", u"11:Stranac"}, {}},
        {"code page 1250 without mark", "10;Dr\x9E" "avljanin\n11;Stranac", false,
         {u"10:Državljanin", u"11:Stranac"}, {}},
        {"trailing line ends and blank lines", "10;a\r\n11;b\r\n  \r\n\r\n", false, {u"10:a", u"11:b"}, {}},
        {"a blank line in the middle", "10;a\n\n11;b\n", false, {}, {u"%s nije ispravan CSV fajl."}},
        {"empty", "", false, {}, {u"Fajl %s ne sadrži podatke"}},
        {"only blank lines", "\r\n \r\n", false, {}, {u"Fajl %s ne sadrži podatke"}},
        {"missing", "", true, {}, {u"Fajl %s nije pronađen", u"Fajl %s ne sadrži podatke"}},
    };
    for (const auto& c : cases) {
        CsvFixture f;
        const std::u16string path = c.missing ? f.dir.file("t.csv") : f.Write("t.csv", c.bytes);
        CsvReader reader(f.report);
        const bool ok = reader.Read(path, false);
        // An empty firstColumn stands for a refused file, so the expected result needs no field of
        // its own.
        EXPECT_EQ(ok, !c.firstColumn.empty()) << c.what;
        if (ok) {
            std::vector<std::u16string> got;
            // The first cell is an integer, so GetText is used to get its text; the second is text
            // already.
            for (const auto& row : reader.rows)
                got.push_back(row[0].GetText() + u":" + row[1].GetWString());
            EXPECT_EQ(got, c.firstColumn) << c.what;
        }
        std::vector<std::u16string> want;
        for (const auto& m : c.messages) {
            std::u16string text = m;
            text.replace(text.find(u"%s"), 2, path);
            want.push_back(Error(text));
        }
        EXPECT_EQ(f.Shown(), want) << c.what;
    }
}

TEST(CsvRead, NeverOpensTheFileForWriting) {
    CsvFixture f;
    // The literal is split because a hex escape takes in every hex digit after it, so the 10 would
    // otherwise become part of the last escape.
    const std::string bytes = "\xEF\xBB\xBF" "10;a\n11;b\n";
    const std::u16string path = f.Write("t.csv", bytes);
    struct stat before{};
    ASSERT_EQ(::stat((f.dir.path() / "t.csv").c_str(), &before), 0);
    // Every open the seam makes is read-write: fail them all.
    testing_support::ScopedFileFaults noWrite(sys::FileCall::Open, 1, EACCES, sys::FaultRepeat::FromThenOn);
    CsvReader reader(f.report);
    ASSERT_TRUE(reader.Read(path, false));
    EXPECT_EQ(reader.rows.size(), 2u);
    EXPECT_EQ(testing_support::fileBytes(f.dir.path() / "t.csv"), bytes);
    struct stat after{};
    ASSERT_EQ(::stat((f.dir.path() / "t.csv").c_str(), &after), 0);
    // Seconds and nanoseconds are both compared, so even a rewrite with the same bytes, which the
    // check above can't see, would show.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(f.Shown().empty());
}

TEST(CsvRead, AReadErrorGoesToTheFileErrorReport) {
    CsvFixture f;
    const std::u16string path = f.Write("t.csv", "10;a\n11;b\n");
    std::vector<std::u16string> reports;
    // Collects what goes to the general file error report, a different path from the reporter
    // handed to CsvReader.
    sys::ScopedErrorReporter report([&](const std::u16string& text) { reports.push_back(text); });
    // The first read looks for a mark; the second reads the lines.
    testing_support::ScopedFileFaults failing(sys::FileCall::Read, 2, EIO);
    CsvReader reader(f.report);
    EXPECT_FALSE(reader.Read(path, false));
    // The failure is told once and through one path: a report that names the file, and no message
    // box on top of it.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(u"t.csv"), std::u16string::npos) << sys::toUtf8(reports[0]);
    EXPECT_TRUE(f.Shown().empty());
}

}  // namespace
