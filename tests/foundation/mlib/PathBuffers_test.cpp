/*
 * Exercises path functions that edit a caller's fixed char16_t buffer in place, given its size in
 * units with the terminator counted. Path buffers are wrapped in Guarded, which puts eight guard
 * units behind the declared size, so a test can look at the text and at what lies past the size.
 * Results that fit are compared as text, while refused ones are compared with a copy of the whole
 * storage taken before the call. The folder test also looks at the disk, and the format test works
 * on a plain array of 256 units.
 */
#include "foundation/mlib/PathBuffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

using namespace MLib;
using sys::toUtf8;

namespace {

// A buffer with a guard area after its declared size, so a write past the
// size shows.
struct Guarded {
    static constexpr char16_t kGuard = u'#';
    // The copy is unchecked, so text and its terminator must fit in size or they would overwrite
    // the guard themselves. Units between the terminator and size keep the guard mark too.
    explicit Guarded(size_t size, std::u16string_view text = u"") : size(size), units(size + 8, kGuard) {
        std::copy(text.begin(), text.end(), units.begin());
        units[text.size()] = u'\0';
    }
    char16_t* data() { return units.data(); }
    // Reads up to the first zero unit, so nothing after the terminator is part of the comparison.
    std::u16string text() const { return std::u16string(units.data()); }
    bool guardIntact() const {
        return std::all_of(units.begin() + static_cast<long>(size), units.end(), [](char16_t c) { return c == kGuard; });
    }
    size_t size;
    std::u16string units;
};

}  // namespace

TEST(PathBuffers, BehaveAsTheStringFormsWhenTheResultFits) {
    // Lambdas without captures convert to plain function pointers, which lets functions with
    // different parameters share one table. In the first row the blank at the end goes before the
    // slash is added, and in "remove last" the slash at the end goes together with the last name.
    struct Case { const char* what; bool (*op)(char16_t*, size_t); const char16_t* in; const char16_t* want; } cases[] = {
        {"add",         [](char16_t* b, size_t n) { return AddBackslash(b, n); },    u"/Baza ",      u"/Baza/"},
        {"remove",      [](char16_t* b, size_t n) { return RemoveBackslash(b, n); }, u"/Baza/",      u"/Baza"},
        {"remove last", [](char16_t* b, size_t n) { return RemoveLastBuf(b, n); },   u"/Baza/2024/", u"/Baza"},
        {"append",      [](char16_t* b, size_t n) { return AppendToPathBuf(b, n, u"/Roba.dat"); }, u"/Baza/", u"/Baza/Roba.dat"},
        {"append null", [](char16_t* b, size_t n) { return AppendToPathBuf(b, n, nullptr); },      u"/Baza/", u"/Baza/"},
    };
    for (const auto& c : cases) {
        Guarded buf(kPathBufSize, c.in);
        EXPECT_TRUE(c.op(buf.data(), buf.size)) << c.what;
        EXPECT_EQ(buf.text(), c.want) << c.what;
    }
}

TEST(PathBuffers, AResultThatDoesNotFitLeavesTheBufferAsItWas) {
    // "/Baza" with its terminator takes 6 units, so one more slash would need 7. Appending
    // "Roba.dat" makes 5 + 1 + 8 = 14 units and a terminator, one more than the 14 given. The
    // empty and blank rows have room to spare and are refused for their content.
    struct Case { const char* what; bool (*op)(char16_t*, size_t); const char16_t* in; size_t size; } cases[] = {
        {"add to a full buffer", [](char16_t* b, size_t n) { return AddBackslash(b, n); }, u"/Baza", 6},
        {"append past the size", [](char16_t* b, size_t n) { return AppendToPathBuf(b, n, u"Roba.dat"); }, u"/Baza", 14},
        {"add to empty",         [](char16_t* b, size_t n) { return AddBackslash(b, n); }, u"", 10},
        {"remove from blanks",   [](char16_t* b, size_t n) { return RemoveBackslash(b, n); }, u"   ", 10},
        {"append to empty",      [](char16_t* b, size_t n) { return AppendToPathBuf(b, n, u"x"); }, u"", 10},
        {"remove last of empty", [](char16_t* b, size_t n) { return RemoveLastBuf(b, n); }, u"", 10},
        {"double nul when full", [](char16_t* b, size_t n) { return MakeDoubleNulBuf(b, n); }, u"/Baza", 6},
    };
    for (const auto& c : cases) {
        Guarded buf(c.size, c.in);
        // The copy holds the unused tail and the guard as well, so a write that was begun and then
        // given up would show even behind the terminator.
        const std::u16string before = buf.units;
        EXPECT_FALSE(c.op(buf.data(), buf.size)) << c.what;
        EXPECT_EQ(buf.units, before) << c.what;
        EXPECT_TRUE(buf.guardIntact()) << c.what;
    }
    // Exactly filling the size is fine: "/Baza/Roba.dat" is 14 units + terminator.
    Guarded fits(15, u"/Baza");
    EXPECT_TRUE(AppendToPathBuf(fits.data(), fits.size, u"Roba.dat"));
    EXPECT_EQ(fits.text(), u"/Baza/Roba.dat");
    EXPECT_TRUE(fits.guardIntact());
}

TEST(PathBuffers, AnUnterminatedBufferIsRefused) {
    Guarded buf(5);
    // Overwrites the terminator too, so there is no zero within the size. A search for the end has
    // to stop at size instead of running on into the guard.
    std::fill_n(buf.data(), 5, u'a');
    EXPECT_FALSE(AddBackslash(buf.data(), buf.size));
    EXPECT_TRUE(buf.guardIntact());
}

TEST(PathBuffers, SplitLastFillsBothBuffers) {
    // One size argument serves both buffers, so both are made with kPathBufSize.
    Guarded buf(kPathBufSize, u"/Baza/2024/Roba.dat"), out(kPathBufSize);
    EXPECT_TRUE(SplitLastBuf(buf.data(), out.data(), kPathBufSize));
    EXPECT_EQ(buf.text(), u"/Baza/2024");
    EXPECT_EQ(out.text(), u"Roba.dat");
}

TEST(PathBuffers, DoubleNulAddsASecondTerminator) {
    // Five units of text and two zeros fill the size of 7 exactly.
    Guarded buf(7, u"/Baza");
    EXPECT_TRUE(MakeDoubleNulBuf(buf.data(), buf.size));
    // text() would stop at the first zero, so the units are compared with an explicit length.
    // Without the write, the seventh unit would still be '#'.
    EXPECT_EQ(buf.units.substr(0, 7), std::u16string(u"/Baza\0\0", 7));
}

TEST(PathBuffers, AppendAndCreateFolderCreatesOnlyWhatFits) {
    testing_support::TempDir dir;
    std::u16string folder = dir.file("x");
    // Five units beyond the folder leave room for a slash, a name of three letters and the
    // terminator. "long-name" needs 11 units and is refused, while "a" needs 3.
    Guarded buf(folder.size() + 5, folder);
    EXPECT_FALSE(AppendAndCreateFolderBuf(buf.data(), buf.size, u"long-name"));
    // The size has to be checked before the disk is touched: a refused call leaves not even the
    // parent folder behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x"));
    // Goes on with the same buffer, so it also depends on the refused call having left the path as
    // it was.
    EXPECT_TRUE(AppendAndCreateFolderBuf(buf.data(), buf.size, u"a"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x/a"));
}

TEST(PathBuffers, FormatBuf256) {
    char16_t buffer[256];
    // The count is in UTF-16 units without the terminator: "Š" is two bytes in the UTF-8 argument
    // but one unit here, which gives 17.
    EXPECT_EQ(FormatBuf256(buffer, u"%s/Kasa%02d-%s", "Baza", 7, "Šifre"), 17);
    EXPECT_EQ(std::u16string(buffer), u"Baza/Kasa07-Šifre");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    buffer[0] = u'\0';
    // 256 letters and a terminator need 257 units, one too many. The marks show that the refused
    // call wrote nothing after the first unit, and 255 letters then fill the array exactly.
    const std::string tooLong(256, 'a');
    EXPECT_EQ(FormatBuf256(buffer, u"%s", tooLong.c_str()), -1);
    EXPECT_EQ(buffer[0], u'\0');
    EXPECT_EQ(buffer[1], u'#');
    EXPECT_EQ(FormatBuf256(buffer, u"%s", std::string(255, 'b').c_str()), 255);
}
