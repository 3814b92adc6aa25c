/*
 * Checks a text file class that reads and writes lines either as UTF-16 or in an 8-bit code page.
 * Opening settles the form, from the flags or from the byte order mark found in the file; the code
 * page and the mark option are then set before the first read or write. Writing at position 0 puts
 * a mark in front where the form has one, and reading from there skips it. Tests set up raw bytes,
 * run the class over them and compare bytes or lines, since the details lie in marks, line ends
 * and conversion.
 */
#include "foundation/mlib/CStdioFileEx.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/sys/utf.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::literals;
using MLib::CStdioFileEx;
using testing_support::causeOf;

// Creates the file if it is missing and keeps it if it exists: modeCreate alone would empty it,
// and modeNoTruncate prevents that.
constexpr unsigned kAsCallersOpen = CStdioFileEx::modeReadWrite | CStdioFileEx::modeCreate |
                                    CStdioFileEx::modeNoTruncate | CStdioFileEx::modeUnicode;
// FF FE is the byte order mark U+FEFF written with its low byte first.
const std::string kMark = "\xFF\xFE";

std::string u16(std::u16string_view text) { return testing_support::utf16le(text); }

class CStdioFileExTest : public testing::Test {
protected:
    std::u16string path(const char* name = "f.txt") const { return dir.file(name); }
    void put(const std::string& bytes, const char* name = "f.txt") {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
    }
    std::string bytes(const char* name = "f.txt") const {
        std::ifstream in(dir.path() / name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // Reads to the end and returns the lines without their line ends. The text starts out as stale
    // so that the check after the loop proves that ReadString clears it when nothing is left.
    static std::vector<std::u16string> lines(CStdioFileEx& file) {
        std::vector<std::u16string> out;
        std::u16string line = u"stale";
        while (file.ReadString(line))
            out.push_back(line);
        EXPECT_EQ(line, u"") << "emptied at the end";
        return out;
    }

    testing_support::TempDir dir;
};

// Two writes give one mark, because only the write at position 0 adds it. The inner block closes
// the file before its bytes are compared.
TEST_F(CStdioFileExTest, Utf16FilesGetTheMarkOnceAndAreKnownByIt) {
    {
        CStdioFileEx file;
        ASSERT_TRUE(file.Open(path(), kAsCallersOpen));
        file.WriteString(u"ab\r\n");
        file.WriteString(u"č\r\n");
    }
    EXPECT_EQ(bytes(), kMark + u16(u"ab\r\nč\r\n"));

    CStdioFileEx file;  // read-only, without the UTF-16 flag
    ASSERT_TRUE(file.Open(path(), CStdioFileEx::modeRead));
    EXPECT_TRUE(file.IsUnicode());
    EXPECT_EQ(lines(file), (std::vector<std::u16string>{u"ab", u"č"}));
}

// A line ends at LF, and one CR before it is dropped with it, so CR CR LF leaves a CR. A zero
// character cuts its line short, and the rest up to the LF is lost. A last line without LF still
// counts, but an LF at the end of the file does not start another line.
TEST_F(CStdioFileExTest, ReadsLinesFromBytes) {
    const unsigned read = CStdioFileEx::modeRead;
    struct Case { std::string bytes; unsigned flags; int codePage; std::vector<std::u16string> want; } cases[] = {
        // UTF-16, opened as the message log and the CSV reader open it
        {kMark + u16(u"x\r\ny"),       kAsCallersOpen, -1, {u"x", u"y"}},
        {u16(u"x\r\ny"),               kAsCallersOpen, -1, {u"x", u"y"}},  // no mark: x is kept
        {"",                           kAsCallersOpen, -1, {}},
        {kMark,                        kAsCallersOpen, -1, {}},
        {kMark + kMark + u16(u"x"),    kAsCallersOpen, -1, {u"\uFEFFx"}},  // one mark only
        {u16(u"a\nb") + "c",           kAsCallersOpen, -1, {u"a", u"b"}},  // an odd last byte
        {u16(u"a\0b\nc"sv),              kAsCallersOpen, -1, {u"a", u"c"}},
        {u16(u"a\r\r\n\n"),            kAsCallersOpen, -1, {u"a\r", u""}},
        {u16(std::u16string(5000, u'x') + u"\r\ny"), kAsCallersOpen, -1, {std::u16string(5000, u'x'), u"y"}},
        // 8-bit text
        {"abc\r\n",                    read, -1,    {u"abc"}},
        {"abc\r\ndef",                 read, -1,    {u"abc", u"def"}},
        {"",                           read, -1,    {}},
        {"\xE8" "a\n\nb",              read, 1250,  {u"ča", u"", u"b"}},
        {"a\0b\nc"s,                   read, -1,    {u"a", u"c"}},
        {"\xEF\xBB\xBF" "\xC4\x8D\n",  read, 65001, {u"č"}},
        {"\xC4\x8D\n",                 read, 65001, {u"č"}},
        {"\xEF\xBB\xBF" "x",           read, -1,    {u"ď»żx"}},  // a mark only in UTF-8 mode
        {std::string(10000, 'x') + "\ny", read, -1, {std::u16string(10000, u'x'), u"y"}},
    };
    for (const auto& c : cases) {
        put(c.bytes);
        CStdioFileEx file;
        ASSERT_TRUE(file.Open(path(), c.flags));
        // Set after Open, as each case has its own page. With -1 the default 1250 applies, which
        // is why the UTF-8 mark reads as three ordinary letters there.
        file.SetCodePage(c.codePage);
        EXPECT_EQ(lines(file), c.want) << testing::PrintToString(c.bytes.substr(0, 40));
    }
}

TEST_F(CStdioFileExTest, SeekingToTheStartSkipsTheMarkAgain) {
    put(kMark + u16(u"first\r\nsecond\r\n"));
    CStdioFileEx file;
    ASSERT_TRUE(file.Open(path(), kAsCallersOpen));
    EXPECT_EQ(lines(file).size(), 2u);
    // Goes back to offset 0, before the mark, so the next read has to step over it again or the
    // line would begin with U+FEFF.
    file.SeekToBegin();
    std::u16string line;
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"first");
    // The file has 32 bytes: 2 for the mark, 14 for the first line and 16 for the second. Four
    // back from the end is 28, just before the last CR LF, so the next read finds an empty line
    // and not the end.
    EXPECT_EQ(file.Seek(-4, CStdioFileEx::end), 28);
    ASSERT_TRUE(file.ReadString(line));
    EXPECT_EQ(line, u"") << "the CR LF left of the last line";
}

// A character the page lacks becomes the replacement character. A letter followed by a combining
// mark is joined first, so c with U+030C is written as the single byte E8 in 1250. Code page 1250
// gets no mark even when the option is on; it matters only for UTF-8 and UTF-16.
TEST_F(CStdioFileExTest, WritesTextInItsCodePage) {
    struct Case { int codePage; bool unicode; bool mark; char replacement; std::u16string text; std::string want; } cases[] = {
        {-1,    false, true,  '#', u"AЖB",              "A#B"},
        {1250,  false, true,  '?', u"AЖB",              "A?B"},
        {1250,  false, true,  '#', u"c\u030Cevap\r\n",  "\xE8" "evap\r\n"},
        {65001, false, true,  '#', u"č\n",              "\xEF\xBB\xBF" "\xC4\x8D\n"},
        {65001, false, false, '#', u"č\n",              "\xC4\x8D\n"},
        {-1,    true,  false, '#', u"Ж\n",              u16(u"Ж\n")},
        {1251,  false, true,  '#', u"Жč",               "\xC6#"},
    };
    for (const auto& c : cases) {
        {
            CStdioFileEx file;
            ASSERT_TRUE(file.Open(path(), CStdioFileEx::modeCreate | CStdioFileEx::modeWrite |
                                              (c.unicode ? CStdioFileEx::modeUnicode : 0)));
            // The three settings come before the first write, which decides about the mark and
            // already converts with the page and the replacement.
            file.SetCodePage(c.codePage);
            file.SetWriteBom(c.mark);
            file.SetReplacementChar(c.replacement);
            file.WriteString(c.text);
            file.WriteString(u"");  // past the start: never a second mark
        }
        EXPECT_EQ(bytes(), c.want) << c.codePage << " " << sys::toUtf8(c.text);
    }
}

TEST_F(CStdioFileExTest, CreateEmptiesUnlessToldToKeep) {
    put(kMark + u16(u"old\r\n"));
    CStdioFileEx file;
    ASSERT_TRUE(file.Open(path(), kAsCallersOpen));
    // Opening leaves the position at the start, so without this step the new line would overwrite
    // the old one. As the position is then past 0, no second mark is written.
    file.SeekToEnd();
    file.WriteString(u"new\r\n");
    file.Close();
    EXPECT_EQ(bytes(), kMark + u16(u"old\r\nnew\r\n"));

    // Emptied and written again, as the log's pruning does: the mark comes back.
    ASSERT_TRUE(file.Open(path(), kAsCallersOpen));
    // Cutting the length to 0 also moves the position to 0. A position left behind would make the
    // next write start beyond the end and without a mark.
    file.SetLength(0);
    EXPECT_EQ(file.GetPosition(), 0);
    file.WriteString(u"kept\r\n");
    file.Close();
    EXPECT_EQ(bytes(), kMark + u16(u"kept\r\n"));

    // Without modeNoTruncate the same create flag empties the existing file at once.
    ASSERT_TRUE(file.Open(path(), CStdioFileEx::modeCreate | CStdioFileEx::modeReadWrite));
    EXPECT_EQ(file.GetLength(), 0);
}

// In UTF-16 form the count is the length less 2 for the mark, halved: 10 bytes give 4. The 2 are
// taken off without looking at the bytes, which are plain x here, and lengths of 2 or less give 0.
// In 8-bit form each byte counts.
TEST_F(CStdioFileExTest, CharCountLeavesOutTheMark) {
    struct Case { size_t length; int64_t utf16, bytes; } cases[] = {
        {0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {10, 4, 10},
    };
    for (const auto& c : cases) {
        put(std::string(c.length, 'x'));
        CStdioFileEx file;
        ASSERT_TRUE(file.Open(path(), kAsCallersOpen));
        EXPECT_EQ(file.GetCharCount(), c.utf16) << c.length;
        ASSERT_TRUE(file.Open(path(), CStdioFileEx::modeReadWrite | CStdioFileEx::modeCreate |
                                          CStdioFileEx::modeNoTruncate));
        EXPECT_EQ(file.GetCharCount(), c.bytes) << c.length;
    }
    // An object with no file open answers 0 and does not throw.
    EXPECT_EQ(CStdioFileEx().GetCharCount(), 0);
}

// Both bytes have to be there and in the order FF FE, so a file of one byte or one with the bytes
// swapped is not taken as UTF-16. A missing file gives false as well, so false does not prove that
// there is 8-bit text to read.
TEST_F(CStdioFileExTest, IsFileUnicodeLooksAtTheFirstTwoBytes) {
    struct Case { std::string bytes; bool unicode; } cases[] = {
        {kMark, true}, {kMark + "x", true}, {"\xFF", false}, {"\xFE\xFF", false}, {"ab", false},
    };
    for (const auto& c : cases) {
        put(c.bytes);
        EXPECT_EQ(CStdioFileEx::IsFileUnicode(path()), c.unicode) << testing::PrintToString(c.bytes);
    }
    EXPECT_FALSE(CStdioFileEx::IsFileUnicode(path("missing.txt")));
    EXPECT_EQ(CStdioFileEx::GetUserAnsiCodePage(), 1250);
}

TEST_F(CStdioFileExTest, FailuresCarryTheirCause) {
    CStdioFileEx file;
    // Starts with no cause and no path, so the values checked below must come from the failed
    // Open.
    MLib::FileError error(0, u"");
    EXPECT_FALSE(file.Open(path("missing.txt"), CStdioFileEx::modeRead, &error));
    EXPECT_EQ(error.Cause(), MLib::kFileNotFound);
    EXPECT_EQ(error.Path(), path("missing.txt"));
    // The constructor has no result to return, so it throws where Open gives false.
    EXPECT_EQ(causeOf([&] { CStdioFileEx opened(path("missing.txt"), CStdioFileEx::modeRead); }), MLib::kFileNotFound);
    EXPECT_EQ(causeOf([&] { file.WriteString(u"x"); }), MLib::kInvalidFile) << "nothing open";

    ASSERT_TRUE(file.Open(path(), kAsCallersOpen));
    // Set up after the successful Open, so that only the write meets the full disk. The error
    // comes out of WriteString itself and is not put off until the file is closed.
    testing_support::ScopedFileFaults full(sys::FileCall::Write, 1, ENOSPC);
    EXPECT_EQ(causeOf([&] { file.WriteString(u"line\r\n"); }), MLib::kDiskFull);
}

// The framework's own line read: UTF-16 units, the LF kept, cut at the size.
TEST_F(CStdioFileExTest, BufferReadKeepsTheLineFeed) {
    // The file has no mark and is opened without the UTF-16 flag, yet this form of ReadString
    // still takes two bytes per character.
    put(u16(u"ab\ncd"));
    CStdioFileEx file(path(), CStdioFileEx::modeRead);
    char16_t buffer[3];
    std::vector<std::u16string> pieces;
    // A size of 3 leaves room for two characters and the closing zero. The first call is therefore
    // full after ab, the second returns the LF alone, and the third gets cd; the next one finds
    // the end and returns false.
    while (file.ReadString(buffer, 3))
        pieces.emplace_back(buffer);
    EXPECT_EQ(pieces, (std::vector<std::u16string>{u"ab", u"\n", u"cd"}));
}

}  // namespace
