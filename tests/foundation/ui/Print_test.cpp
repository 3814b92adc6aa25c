/*
 * Checks how a CPrint turns a printer's numbers, a line length in characters and a pitch into
 * fonts, margins, line and page counts and positions. The tests set fields on the CPrint from
 * layout(), hand a target to SetupPrinter and read back what it worked out, so the fields must be
 * set before that call and text or pictures placed after it. FakeTarget supplies numbers and does
 * no painting; the last two tests draw on an image target and a PDF target between begin() and
 * end() and then inspect the output. Expected widths and positions are in printer dots.
 */
#include "foundation/ui/CPrint.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

// A printer made of numbers: resolution, paper and printable area.
class FakeTarget : public plat::PrintTarget {
public:
    explicit FakeTarget(plat::PrinterMetrics m) : m_(m) {}
    QString name() const override { return QStringLiteral("fake"); }
    plat::PrinterMetrics metrics() const override { return m_; }
    bool setPaperSize(QSizeF mm) override {
        paper = mm;
        return true;
    }
    // Counts every call, even one that changes nothing, so turns == 0 shows that no turn was asked
    // for. The swap makes the next metrics() agree with the new direction: letter600() goes from
    // 4800 x 6000 printable dots to 6000 x 4800. The left and top offsets are not exchanged.
    bool setLandscape(bool landscape) override {
        ++turns;
        if (landscape != m_.landscape) {
            std::swap(m_.physicalWidth, m_.physicalHeight);
            std::swap(m_.printableWidth, m_.printableHeight);
            m_.landscape = landscape;
        }
        return true;
    }
    // The layout tests need metrics() alone, so there is no painter here and nothing may be
    // printed on this target.
    QPainter* begin() override { return nullptr; }
    bool newPage() override { return false; }
    bool end() override { return false; }

    int turns = 0;
    QSizeF paper;

private:
    plat::PrinterMetrics m_;
};

// 8.5 x 11 in at 600 dpi with 8 x 10 in printable, margins off by default.
plat::PrinterMetrics letter600() {
    plat::PrinterMetrics m;
    m.dpiX = m.dpiY = 600;
    // 8.5 x 600 and 11 x 600 dots. The printable 4800 leave 5100 - 150 - 4800 = 150 dots on the
    // right as well, so the side margins start out even.
    m.physicalWidth = 5100;
    m.physicalHeight = 6600;
    m.printableLeft = 150;
    m.printableTop = 300;
    m.printableWidth = 4800;
    m.printableHeight = 6000;
    return m;
}

// Zero margins give the text the whole printable width: on letter600() a 40-character line has
// 4800 / 40 = 120 dots for each character.
CPrint layout(int chars, double pitch) {
    CPrint p;
    p.charsPerLine = chars;
    p.currentPitch = pitch;
    p.leftMarginPct = p.rightMarginPct = 0;
    return p;
}

TEST(CPrint, FontWidthsFollowTheLineAndThePitch) {
    CPrint p = layout(40, 10);
    FakeTarget target(letter600());
    ASSERT_TRUE(p.SetupPrinter(target));
    // Fonts are keyed by pitch. The current pitch 10 gets the 120 dots that fill the line, and
    // pitch 20 scales from it: 120 x 10 / 20 = 60 dots, hence 4800 / 60 = 80 characters.
    EXPECT_EQ(p.fonts[10].avgCharWidth, 120);
    EXPECT_EQ(p.fonts[10].charsPerLine, 40);
    EXPECT_EQ(p.fonts[20].avgCharWidth, 60);
    EXPECT_EQ(p.fonts[20].charsPerLine, 80);
    EXPECT_EQ(p.fonts[10].height, 100);
    EXPECT_EQ(p.fonts[10].family, 0x31);
    EXPECT_DOUBLE_EQ(p.GetLineWidthInches(), 8.0);
    EXPECT_EQ(target.turns, 0);
}

TEST(CPrint, AWantedPitchAboveTheActualNarrowsTheFonts) {
    CPrint p = layout(40, 10);
    p.wantedCpi = 6;  // the line would print at 5 per inch
    FakeTarget target(letter600());
    p.SetupPrinter(target);
    // 600 dpi / 6 per inch is 100 dots, less than the 120 that would fill the line, so the wanted
    // pitch decides.
    EXPECT_EQ(p.fonts[10].avgCharWidth, 100);
    p.wantedCpi = 4;  // already narrower than wanted: unchanged
    p.SetupPrinter(target);
    // 600 / 4 would be 150 dots, but a wanted pitch does not widen a font. The same CPrint is set
    // up again, so this also shows that the earlier 100 is not carried over.
    EXPECT_EQ(p.fonts[10].avgCharWidth, 120);
}

TEST(CPrint, DoubleHeightTwinsAreKeyedByHalfTheirPitch) {
    CPrint p = layout(40, 16);
    // A twin has the same width, twice the height and half the pitch as its key: 16 goes to 8 and
    // 8 goes to 4. The plain 8 and the twin of 16 compete for key 8, and the twin wins.
    p.SetFontSizes({16, 8});
    p.doubleHeightFonts = true;
    FakeTarget target(letter600());
    p.SetupPrinter(target);
    const PrintFontRec& twin = p.fonts.at(8);  // replaced the plain pitch-8 font
    EXPECT_TRUE(twin.doubleHeight);
    EXPECT_EQ(twin.pitch, 16);
    EXPECT_EQ(twin.height, 200);
    EXPECT_EQ(twin.avgCharWidth, p.fonts.at(16).avgCharWidth);
    EXPECT_TRUE(p.fonts.at(4).doubleHeight);  // the twin of the plain 8
    EXPECT_FALSE(p.fonts.at(16).doubleHeight);
}

TEST(CPrint, ALineThatNeverFitsTurnsToLandscapeOnceAndFittingEnds) {
    CPrint p = layout(40, 10);
    int measured = 0;
    // Forty characters may take 120 dots each upright and 6000 / 40 = 150 turned. Both are below
    // the 200 reported here, so neither direction can fit, and setup must still end with success
    // after one turn.
    p.SetMeasurer([&](const PrintFontRec& r) {
        ++measured;
        return r.height > 0 ? std::max(r.width, 200) : 0;  // never narrower than 200
    });
    FakeTarget target(letter600());
    ASSERT_TRUE(p.SetupPrinter(target));
    EXPECT_EQ(target.turns, 1);
    EXPECT_LT(measured, 2000);
    EXPECT_EQ(p.fonts[10].width, 1);  // fitting stopped at width 1
}

TEST(CPrint, FittingStopsOnceTheFontIsNoWiderThanTheLineWants) {
    CPrint p = layout(40, 10);
    // Asked for 120 the font measures 121; asked for 119 it measures 120, which the line can take,
    // so fitting ends. width holds the size asked for and avgCharWidth the size measured. 40 x 120
    // = 4800 still fits, so the page is not turned.
    p.SetMeasurer([](const PrintFontRec& r) { return r.height > 0 ? r.width + 1 : 0; });  // one dot too wide
    FakeTarget target(letter600());
    ASSERT_TRUE(p.SetupPrinter(target));
    EXPECT_EQ(p.fonts[10].width, 119);
    EXPECT_EQ(p.fonts[10].avgCharWidth, 120);
    EXPECT_EQ(p.fonts[10].charsPerLine, 40);
    EXPECT_EQ(target.turns, 0);
}

TEST(CPrint, CentredTextKeepsAHalfColumn) {
    CPrint p = layout(40, 10);
    p.alignment = 0;
    FakeTarget target(letter600());
    p.SetupPrinter(target);
    // Column -1 centres and -2 sets flush right: 7 characters in 40 leave 33 columns, so the text
    // starts at 16.5 or 33 columns of 120 dots. Halving in whole columns would lose the 60 dots.
    // At pitch 20 the line has 80 columns and (80 - 8) / 2 = 36.
    EXPECT_EQ(p.TextPosition(0, -1, 7, 10).x(), static_cast<int>(16.5 * 120));
    EXPECT_EQ(p.TextPosition(0, -2, 7, 10).x(), 33 * 120);
    EXPECT_EQ(p.TextPosition(2, 3, 7, 10), QPoint(360, 100 * (p.topMarginLines + 2)));
    EXPECT_EQ(p.TextPosition(0, -1, 8, 20).x(), 36 * 60);
}

TEST(CPrint, MarginsAndIndentsFromThePaper) {
    CPrint p = layout(40, 10);
    p.leftMarginPct = 5;  // 255 dots, the printer leaves 150
    p.rightMarginPct = 2; // 102 dots, covered by the printer's 150
    p.alignment = 0;
    FakeTarget target(letter600());
    p.SetupPrinter(target);
    EXPECT_EQ(p.leftIndent, 105);
    // A margin costs only what goes beyond the printer's own edge: 255 - 150 = 105 dots on the
    // left, nothing on the right.
    EXPECT_EQ(p.printableWidth, 4800 - 105);
    EXPECT_EQ(p.leftOffset, 105);
    p.leftMarginPct = 2;
    p.SetupPrinter(target);
    // 2 percent of 5100 is 102 dots, inside the printer's 150. The indent drops from 105 back to
    // 0, so a repeated setup starts from the fields and not from its last result.
    EXPECT_EQ(p.leftIndent, 0);
    EXPECT_EQ(p.printableWidth, 4800);
    p.forceMargins = true;
    p.SetupPrinter(target);
    EXPECT_EQ(p.printableWidth, 4800);  // forced, but nothing beyond the edges
}

TEST(CPrint, ANarrowBlockIsPlacedByTheAlignment) {
    // Wanted 6 per inch narrows pitch 10 to 100 dots: a 4000-dot block on
    // 4800. With a 105-dot indent it is 99 dots: 3960 on 4695.
    struct Case { int alignment; double leftPct; int offset; } cases[] = {
        {0, 0, 0}, {-1, 0, 400}, {-2, 0, 800}, {0, 5, 105}, {-1, 5, 105 + 367}, {-2, 5, 105 + 735},
    };
    // Alignment 0 leaves the spare width on the right, -1 puts half of it on the left and -2 all
    // of it. 4800 - 4000 = 800 gives 400 or 800; 4695 - 3960 = 735 gives 367, the half dot
    // dropped, or 735, both after the indent.
    for (const auto& c : cases) {
        CPrint p = layout(40, 10);
        p.wantedCpi = 6;
        p.alignment = c.alignment;
        p.leftMarginPct = c.leftPct;
        FakeTarget target(letter600());
        p.SetupPrinter(target);
        EXPECT_EQ(p.leftOffset, c.offset) << c.alignment << " " << c.leftPct;
        // 4800 / 100 would hold 48 characters, yet the line keeps the 40 it was set to, and pitch
        // 20 twice that.
        EXPECT_EQ(p.fonts[10].charsPerLine, 40) << c.alignment << " " << c.leftPct;
        EXPECT_EQ(p.fonts[20].charsPerLine, 80) << c.alignment << " " << c.leftPct;
    }
}

TEST(CPrint, CustomPaperIsTheSheetLessTheUnevenSideMargins) {
    plat::PrinterMetrics m = letter600();
    m.printableLeft = 100;  // 150 on average: 50 dots more on the right
    CPrint p = layout(40, 10);
    p.paperSize = 256;
    p.paperLength = 2970;
    FakeTarget target(m);
    p.SetupPrinter(target);
    // The right margin is now 5100 - 100 - 4800 = 200 dots. Taking 100 dots off the sheet leaves
    // 5000, about 211.67 mm. The length is given in tenths of a millimetre, so 2970 means 297.
    EXPECT_NEAR(target.paper.width(), (5100 - 2 * 50) * 25.4 / 600, 1e-9);
    EXPECT_NEAR(target.paper.height(), 297.0, 1e-9);
    CPrint keep = layout(40, 10);
    FakeTarget untouched(m);
    keep.SetupPrinter(untouched);
    // A default QSizeF is invalid, so it still being so shows that setPaperSize was not called.
    EXPECT_FALSE(untouched.paper.isValid()) << "-1 keeps the printer's paper";
}

TEST(CPrint, LinesMarginsAndPages) {
    CPrint p = layout(40, 10);
    FakeTarget target(letter600());  // 60 lines of 100 dots
    p.SetupPrinter(target);
    EXPECT_EQ(p.lineHeight, 100);
    EXPECT_EQ(p.topMarginLines, 3);
    EXPECT_EQ(p.bottomMarginLines, 2);
    EXPECT_EQ(p.usableLines, 55);
    EXPECT_EQ(p.linesPerPage, 55);
    EXPECT_EQ(p.pageCount, -1);
    struct Case { int doc, perPage, closing, pages; } cases[] = {
        {100, 45, 0, 3}, {90, 45, 0, 2}, {90, 45, 10, 3}, {10, 0, 0, 10}, {0, 45, 0, 0},
    };
    // Pages are the document and closing lines together, divided by the lines per page and rounded
    // up: 100 / 45 gives 3, 90 / 45 exactly 2, and 90 + 10 again 3. Zero lines per page gives a
    // page for each line, and an empty document has no pages.
    for (const auto& c : cases) {
        CPrint q = layout(40, 10);
        q.documentLines = c.doc;
        q.linesPerPage = c.perPage;
        q.closingLines = c.closing;
        q.SetupPrinter(target);
        EXPECT_EQ(q.pageCount, c.pages) << c.doc << " " << c.perPage << " " << c.closing;
    }
}

TEST(CPrint, PicturesAreWholeMultiplesOfTheBitmap) {
    plat::PrinterMetrics m;
    m.dpiX = m.dpiY = 203;
    m.physicalWidth = 640;
    m.physicalHeight = 2000;
    m.printableLeft = 32;
    m.printableWidth = 576;
    m.printableHeight = 2000;
    CPrint p = layout(40, 16);
    p.alignment = 0;
    FakeTarget target(m);
    p.SetupPrinter(target);
    PrintImageBox box;
    box.picture = QImage(100, 100, QImage::Format_RGB32);
    box.widthCm = 5;
    box.marginPct = 4;
    box.widthChars = 40;
    int lines = p.LayoutImage(box);
    EXPECT_EQ(box.rect.width(), 300);  // 399 dots cut to three bitmaps
    EXPECT_EQ(box.rect.height(), 300);
    // 576 / 40 is cut to 14 whole dots, so the text block is 560 wide and the picture starts at
    // 130.
    EXPECT_EQ(box.rect.left(), (40 * 14 - 300) / 2);  // centred under the text block
    EXPECT_EQ(lines, 10);  // (24 + 300) / 33 rounded
    box.picture = QImage();
    EXPECT_EQ(p.LayoutImage(box), 0);
    box.picture = QImage(0, 21, QImage::Format_RGB32);
    EXPECT_EQ(p.LayoutImage(box), 0);
}

TEST(CPrint, PreparePrintingWithoutAUsablePrinterLaysNothingOut) {
    testing_support::TempDir dir;
    QString folder = QString::fromStdString((dir.path() / "gone").string());
    QDir().mkpath(folder);
    ASSERT_TRUE(plat::selectPrinterByName(QStringLiteral("pdf:") + folder));
    // The folder has to exist while the printer is chosen and be gone when printing is prepared.
    // lineHeight staying 0 then shows that no layout was run.
    QDir(folder).removeRecursively();
    CPrint p = layout(40, 16);
    CPrintInfo info;
    info.direct = true;
    EXPECT_FALSE(p.PreparePrinting(info));
    EXPECT_EQ(p.lineHeight, 0);
}

TEST(CPrint, PreparePrintingSetsThePageRange) {
    CPrint p = layout(40, 10);
    p.documentLines = 100;
    p.linesPerPage = 45;
    CPrintInfo info;
    info.target = std::make_unique<FakeTarget>(letter600());
    int asked = 0;
    info.dialog = [&](CPrintInfo& i) {
        ++asked;
        // The dialog already sees 100 / 45 rounded up, so the layout must come before the
        // question.
        EXPECT_EQ(i.maxPage, 3);
        return true;
    };
    ASSERT_TRUE(p.PreparePrinting(info));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(info.maxPage, 3);
    info.dialog = [](CPrintInfo&) { return false; };
    EXPECT_FALSE(p.PreparePrinting(info));
}

TEST(PitchForLineLength, Bands) {
    struct Case { int chars; double pitch; } cases[] = {
        {137, 20}, {136, 17}, {121, 17}, {120, 15}, {97, 15}, {96, 12}, {81, 12}, {80, 10}, {1, 10},
    };
    for (const auto& c : cases) EXPECT_EQ(PitchForLineLength(c.chars), c.pitch) << c.chars;
}

// A receipt on image pages: text inside its lines, the QR image crisp.
TEST(CPrintOnImages, InkStaysInItsLineAndModulesStayPure) {
    plat::ImagePrintTarget target(203, QSize(640, 1200), QMargins(32, 0, 32, 0));
    CPrint p = layout(32, 16);
    p.SetFontSizes({16, 8});
    p.doubleHeightFonts = true;
    // Without a top margin line n starts at pixel row n * lineHeight, which the row counts below
    // rely on.
    p.topMarginLines = 0;
    ASSERT_TRUE(p.SetupPrinter(target));
    QPainter* dc = target.begin();
    ASSERT_TRUE(dc);
    const QString lines[] = {QStringLiteral("ČAŠA ĐAK Žuta   123,45"), QStringLiteral("ФИСКАЛНИ РАЧУН jgqy")};
    p.PrintText(0, 0, lines[0], 16, 0, *dc);
    p.PrintText(2, -1, lines[1], 16, PRINT_BOLD, *dc);
    p.PrintText(4, -1, QStringLiteral("KRAJ"), 8, 0, *dc);  // double height: lines 4 and 5
    QImage qr(21, 21, QImage::Format_RGB32);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x) qr.setPixel(x, y, (x * 7 + y * 3) % 5 < 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    PrintImageBox box;
    box.picture = qr;
    box.widthCm = 4.0;
    box.marginPct = 4;
    box.widthChars = 32;
    int used = p.PrintImage(7, box, *dc);
    ASSERT_TRUE(target.end());
    const QImage& page = target.pages()[0];
    auto inkRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < page.width(); ++x) n += qGray(page.pixel(x, y)) < 160;
        return n;
    };
    const int lh = p.lineHeight;
    EXPECT_GT(inkRows(0, lh), 0);
    EXPECT_EQ(inkRows(lh, 2 * lh), 0);
    EXPECT_GT(inkRows(2 * lh, 3 * lh), 0);
    EXPECT_EQ(inkRows(3 * lh, 4 * lh), 0);
    EXPECT_GT(inkRows(4 * lh, 6 * lh), 0);
    EXPECT_EQ(inkRows(6 * lh, 7 * lh), 0);
    ASSERT_GT(used, 0);
    // box.rect is measured from the printable area while the page image includes the 32-dot left
    // margin. QRect's bottom() and right() are the last pixels inside, hence the <= in the loops.
    // A grey pixel would mean that the picture was scaled by a fraction or smoothed.
    QRect r = box.rect.translated(32, 0);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            int g = qGray(page.pixel(x, y));
            ASSERT_TRUE(g == 0 || g == 255) << x << "," << y << " " << g;
        }
    EXPECT_EQ(inkRows(7 * lh + used * lh, page.height()), 0);
}

TEST(CPrintOnPdf, APrintoutIsAPdf) {
    testing_support::TempDir dir;
    QString path = QString::fromStdString((dir.path() / "r.pdf").string());
    auto target = plat::openPdfFileTarget(path, QSizeF(80, 200), 203, QMarginsF(4, 0, 4, 0));
    CPrint p = layout(32, 16);
    p.SetFontSizes({16});
    ASSERT_TRUE(p.SetupPrinter(*target));
    QPainter* dc = target->begin();
    ASSERT_TRUE(dc);
    p.PrintText(0, -1, QStringLiteral("ФИСКАЛНИ РАЧУН"), 16, 0, *dc);
    // The target is finished before the file is read back; a PDF begins with these four
    // characters.
    ASSERT_TRUE(target->end());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(4), QByteArray("%PDF"));
}

}  // namespace
