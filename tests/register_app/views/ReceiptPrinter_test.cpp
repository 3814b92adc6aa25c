/*
 * Runs the receipt printer on an image roll and checks where text, rules and the QR picture land,
 * then tries PDF folders and jobs that fail. RecordingPrinter notes the page, line and column of
 * each draw and passes it on to the real printer, while Roll hands over the finished pages as
 * images, so a test can compare what was asked for with the ink on the paper. Positions are
 * counted in text lines of kLineHeight dots. Expected picture heights are measured with a probe
 * print first, and the page lengths are then chosen around that result.
 */
#include "register_app/views/CReceiptPrinter.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

#include "platform/qt/Cursor.h"
#include "register_app/settings/ConfRecord.h"
#include "tests/support/TempDir.h"
#include "tools/processor_sim/QrImage.h"

namespace {

constexpr int kDpi = 203;
constexpr int kLineHeight = kDpi / 7;  // 7 lines per inch
const std::string kQrText = "https://verify.sim.invalid/v/?vl=U0lNMEFCMTItU0lNMEFCMTItMXwxLzHQn9Cf";

// The record starts value-initialised, so settings not named here, such as printLatin, stay off
// until a test turns them on.
ConfRecord RollSettings() {
    ConfRecord r{};
    r.fontFamily = 16;
    r.charsPerInch.set(12.7);
    r.linesPerInch.set(7.0);
    r.alignment = -1;
    r.leftMarginPct.set(3.0);
    r.rightMarginPct.set(2.0);
    return r;
}

// An 80 mm roll at 203 dpi, 72 mm printable, cut into pages of so many
// lines; the finished pages outlive the job.
class Roll : public plat::ImagePrintTarget {
public:
    // The height is a whole number of text lines and there is no top or bottom margin, so the page
    // breaks exactly after pageLines lines: 200 lines are 5800 dots.
    Roll(int pageLines, std::vector<QImage>& kept)
        : ImagePrintTarget(kDpi, QSize(640, pageLines * kLineHeight), QMargins(32, 0, 32, 0)), kept_(kept) {}
    // Replaces the kept pages instead of adding to them, so the vector shows the latest job alone.
    bool end() override {
        const bool ok = ImagePrintTarget::end();
        kept_ = pages();
        return ok;
    }

private:
    std::vector<QImage>& kept_;
};

// One recorded draw. The column holds either a position or an alignment constant such as
// PrintLine::kCentred, as the printer passed it. isImage is needed beside the rectangle, since a
// text draw and a picture left out both have an empty one.
struct Draw {
    int page;
    int line;
    double column;
    double pitch;
    bool doubleHeight;
    QString text;
    QRect image;  // an image draw: where the picture went (empty: none)
    bool isImage;
};

// Prints on an image roll and records every draw.
class RecordingPrinter : public CReceiptPrinter {
public:
    // The base is built before opened and pages exist, yet its opener captures this. That works
    // because the opener touches them when a job starts, by which time the object is complete.
    explicit RecordingPrinter(const ConfRecord& conf, int pageLines = 200)
        : CReceiptPrinter(conf, [this, pageLines](QString& name) -> std::unique_ptr<plat::PrintTarget> {
              ++opened;
              name = QStringLiteral("roll");
              return std::make_unique<Roll>(pageLines, pages);
          }) {}

    std::vector<Draw> draws;
    int opened = 0;
    std::vector<QImage> pages;

    // Draws and pages begin empty for each printout, so their indexes count from the current job;
    // opened runs on over the printer's life. The lines are passed by non-const reference because
    // printing may change their text.
    bool Print(std::vector<PrintLine>& lines, const std::string& qr = {}, MsgList* messages = nullptr) {
        draws.clear();
        pages.clear();
        return PrintPrintout(lines, qr, messages);
    }

    // Gives the first text draw with exactly this text. If there is none, the test is marked as
    // failed and an empty static draw is returned, so the caller still has a valid reference. A
    // found reference points into draws and lasts until the next Print.
    const Draw& TextDraw(const QString& text) const {
        for (const Draw& d : draws)
            if (!d.isImage && d.text == text)
                return d;
        ADD_FAILURE() << "no draw of " << text.toStdString();
        static Draw none{};
        return none;
    }
    // Includes the draws that put nothing on paper; those have an empty rectangle.
    std::vector<Draw> Images() const {
        std::vector<Draw> out;
        for (const Draw& d : draws)
            if (d.isImage)
                out.push_back(d);
        return out;
    }

protected:
    void DrawText(int line, double column, const QString& text, double pitch, QPainter& dc) override {
        draws.push_back({CurrentPage(), line, column, pitch, Layout().fonts.at(pitch).doubleHeight, text, {}, false});
        CReceiptPrinter::DrawText(line, column, text, pitch, dc);
    }
    // Here the base runs first, because how many lines the picture used, and the rectangle in box,
    // are known after drawing. Zero lines used is recorded as an empty rectangle.
    int DrawImage(int line, PrintImageBox& box, QPainter& dc) override {
        const int used = CReceiptPrinter::DrawImage(line, box, dc);
        draws.push_back({CurrentPage(), line, 0, 0, false, {}, used > 0 ? box.rect : QRect(), true});
        return used;
    }
};

// The value is the column to start at, or an alignment constant in its place.
PrintLine Text(const char16_t* text, int value = 0) { return {PrintLine::kText, text, value}; }
PrintLine Kind(int kind, const char16_t* text = u"") { return {kind, text, 0}; }

std::string Qr(processor_sim::QrFormat format = processor_sim::QrFormat::Png) {
    return processor_sim::QrImageBytes(kQrText, format);
}

// Dark pixels' horizontal extent within the band of one text line.
std::pair<int, int> InkColumns(const QImage& page, int top, int height) {
    // The start values lie outside the page, so a band without ink comes back as left greater than
    // right, on a 640-dot page {640, -1}. Both ends are inclusive, and the band is cut off at the
    // foot of the page.
    int left = page.width(), right = -1;
    for (int y = top; y < std::min(top + height, page.height()); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

class ReceiptPrinterTest : public ::testing::Test {
protected:
    // Declared before the printer, which is built from it.
    ConfRecord conf = RollSettings();
    RecordingPrinter printer{conf};
};

// The first line has 32 characters and is the longest, so its ink marks the block that the other
// three are measured against.
TEST_F(ReceiptPrinterTest, TextLinesStandAtTheirColumnCentredOrRightAligned) {
    std::vector<PrintLine> lines = {Text(u"12345678901234567890123456789012"), Text(u"LEVO", 0),
                                    Text(u"SREDINA", PrintLine::kCentred), Text(u"DESNO", PrintLine::kRightAligned)};
    ASSERT_TRUE(printer.Print(lines));
    ASSERT_EQ(printer.pages.size(), 1u);
    const QImage& page = printer.pages[0];
    const auto full = InkColumns(page, 0, kLineHeight);
    const auto left = InkColumns(page, kLineHeight, kLineHeight);
    const auto centre = InkColumns(page, 2 * kLineHeight, kLineHeight);
    const auto right = InkColumns(page, 3 * kLineHeight, kLineHeight);
    // Glyphs do not fill their cells to the edge, so the ink may be off by half a character at the
    // sides and by a whole one at the centre.
    const int cell = printer.Layout().fonts.at(16).avgCharWidth;
    ASSERT_GT(cell, 0);
    EXPECT_NEAR(left.first, full.first, cell / 2);
    EXPECT_NEAR((centre.first + centre.second) / 2, (full.first + full.second) / 2, cell);
    EXPECT_NEAR(right.second, full.second, cell / 2);
    EXPECT_EQ(printer.TextDraw("DESNO").line, 3);
}

TEST_F(ReceiptPrinterTest, LargeLinesAreCentredAndDoubleHighAndTakeTwoLines) {
    std::vector<PrintLine> lines = {Kind(PrintLine::kLarge, u"ОВО НИЈЕ ФИСКАЛНИ РАЧУН"), Text(u"posle")};
    ASSERT_TRUE(printer.Print(lines));
    const Draw& large = printer.TextDraw(QString::fromUtf8("ОВО НИЈЕ ФИСКАЛНИ РАЧУН"));
    EXPECT_EQ(large.column, PrintLine::kCentred);
    EXPECT_TRUE(large.doubleHeight);
    EXPECT_EQ(large.line, 0);
    EXPECT_FALSE(printer.TextDraw("posle").doubleHeight);
    EXPECT_EQ(printer.TextDraw("posle").line, 2);
    // Two lines for the large text and one for the line after it.
    EXPECT_EQ(printer.LinesBefore(), 3);
}

// The longest text, 12 characters, comes after the rules, so the width has to be found over all
// lines before the first is drawn. Each line makes one draw here, hence draws 1 and 2 are the
// rules.
TEST_F(ReceiptPrinterTest, RulesAreExactlyAsWideAsTheLongestText) {
    std::vector<PrintLine> lines = {Text(u"sedam.."), Kind(PrintLine::kRule), Kind(PrintLine::kDoubleRule),
                                    Text(u"dvanaest....")};
    ASSERT_TRUE(printer.Print(lines));
    EXPECT_EQ(printer.Width(), 12);
    EXPECT_EQ(printer.draws.at(1).text, QString(12, '-'));
    EXPECT_EQ(printer.draws.at(1).column, 0);
    EXPECT_EQ(printer.draws.at(2).text, QString(12, '='));
}

TEST_F(ReceiptPrinterTest, PrintLatinTurnsCyrillicInPlaceBeforeTheWidthIsTaken) {
    // The printer was built before this change, so the test also relies on it reading the settings
    // when it prints.
    conf.printLatin = 1;
    std::vector<PrintLine> lines = {Text(u"Касир: Љиљана Џиновић"), Kind(PrintLine::kLarge, u"ОВО"),
                                    Kind(PrintLine::kRule)};
    ASSERT_TRUE(printer.Print(lines));
    for (const Draw& d : printer.draws)
        for (QChar c : d.text)
            EXPECT_FALSE(c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) << d.text.toStdString();
    // Three letters, Љ, љ and Џ, each become two, so 21 characters grow to 24. A rule measured
    // before the change would be three characters short.
    EXPECT_EQ(lines[0].text, u"Kasir: LJiljana DŽinović");
    EXPECT_EQ(lines[1].text, u"OVO");
    EXPECT_EQ(printer.Width(), 24);  // the Cyrillic text has 21 characters
    EXPECT_EQ(printer.draws.at(2).text, QString(24, '-'));
}

TEST_F(ReceiptPrinterTest, CyrillicStaysWithoutPrintLatin) {
    std::vector<PrintLine> lines = {Text(u"Љиљана")};
    ASSERT_TRUE(printer.Print(lines));
    EXPECT_EQ(lines[0].text, u"Љиљана");
    // Each letter counts once: 6, where the Latin spelling would take 8.
    EXPECT_EQ(printer.Width(), 6);
}

TEST_F(ReceiptPrinterTest, ANulInATextPrintsAsABlankAndTheLineGoesOn) {
    // The length is given because a plain literal would end at the NUL and leave just "pre"; 3 + 1
    // + 5 makes 9.
    std::vector<PrintLine> lines = {{PrintLine::kText, std::u16string(u"pre\0posle", 9), 0}};
    ASSERT_TRUE(printer.Print(lines));
    EXPECT_EQ(printer.draws.at(0).text, QStringLiteral("pre posle"));
}

TEST_F(ReceiptPrinterTest, NoPrintLinesOpenNoJobAndSucceed) {
    std::vector<PrintLine> lines;
    const int cursor = plat::CursorCounter::count();
    // Picture bytes are passed as well, to show that they start no job on their own when there are
    // no lines.
    EXPECT_TRUE(printer.Print(lines, Qr()));
    EXPECT_EQ(printer.opened, 0);
    EXPECT_EQ(plat::CursorCounter::count(), cursor);
}

// Lines of text, then the QR picture, then one more text line.
std::vector<PrintLine> WithQr(int textLinesBefore) {
    std::vector<PrintLine> lines;
    for (int i = 0; i < textLinesBefore; ++i)
        lines.push_back(Text(u"tekst pre slike........................"));
    lines.push_back(Kind(PrintLine::kImage));
    lines.push_back(Text(u"posle"));
    return lines;
}

// The text lines the picture takes on the roll.
int QrLines(const ConfRecord& conf) {
    // Measures on a 200-line page, where the picture has room at the top, so the tests below need
    // no fixed height and follow the settings.
    RecordingPrinter probe(conf);
    auto lines = WithQr(0);
    EXPECT_TRUE(probe.Print(lines, Qr()));
    return probe.ImageLines();
}

TEST_F(ReceiptPrinterTest, TheQrPictureStaysOnThePageWhileItFitsElseStartsTheNext) {
    const int need = QrLines(conf);
    // Stops the test if the probe placed no picture, since both page lengths below are built on
    // this number.
    ASSERT_GE(need, 3);
    struct Case {
        int pageLines;
        int page, line;
    } cases[] = {
        {2 + need, 1, 2},      // fits the rest of the page exactly
        {2 + need - 1, 2, 0},  // one line too tall: the next page's top
    };
    for (const auto& c : cases) {
        RecordingPrinter roll(conf, c.pageLines);
        auto lines = WithQr(2);
        ASSERT_TRUE(roll.Print(lines, Qr())) << c.pageLines;
        ASSERT_EQ(roll.Images().size(), 1u);
        EXPECT_EQ(roll.Images()[0].page, c.page) << c.pageLines;
        EXPECT_EQ(roll.Images()[0].line, c.line) << c.pageLines;
        EXPECT_FALSE(roll.Images()[0].image.isEmpty());
        EXPECT_EQ(roll.TextDraw("posle").page, c.page + 1) << "the page ended with the picture";
        EXPECT_EQ(roll.LinesBefore(), 2);
        EXPECT_EQ(roll.ImageLines(), need);
        EXPECT_EQ(roll.LinesAfter(), 1);
    }
}

TEST_F(ReceiptPrinterTest, APictureTallerThanAPageIsPrintedOnAFreshPageAndTheJobEnds) {
    const int need = QrLines(conf);
    // The page is two lines too short for the picture whatever stands on it. Moving on until it
    // fits would never finish, so one fresh page has to be enough: text on page 1, picture on page
    // 2, the last text on page 3.
    RecordingPrinter roll(conf, need - 2);
    auto lines = WithQr(1);
    ASSERT_TRUE(roll.Print(lines, Qr()));
    ASSERT_EQ(roll.Images().size(), 1u);
    EXPECT_EQ(roll.Images()[0].page, 2);
    EXPECT_EQ(roll.Images()[0].line, 0);
    EXPECT_EQ(roll.TextDraw("posle").page, 3);
    EXPECT_EQ(roll.pages.size(), 3u);
}

TEST_F(ReceiptPrinterTest, NoPictureLetsTheNextLineFollowAtOnce) {
    // Two ways to have no picture: no bytes at all, and bytes that begin with a GIF signature but
    // cannot be decoded. Neither may fail the printout.
    for (const std::string& bytes : {std::string(), std::string("GIF89a not a picture")}) {
        auto lines = WithQr(1);
        ASSERT_TRUE(printer.Print(lines, bytes));
        EXPECT_TRUE(printer.Picture().isNull());
        EXPECT_EQ(printer.ImageLines(), 0);
        for (const Draw& d : printer.Images())
            EXPECT_TRUE(d.image.isEmpty());
        EXPECT_EQ(printer.TextDraw("posle").line, 1);
    }
}

TEST_F(ReceiptPrinterTest, AnOversizedPictureIsLeftOut) {
    // A single-colour image packs into few bytes however large it is, so the first three cases
    // test the size in pixels and not the size of the data.
    const auto png = [](int w, int h) {
        QImage image(w, h, QImage::Format_Mono);
        image.fill(1);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes.toStdString();
    };
    struct Case {
        const char* what;
        std::string bytes;
        bool printed;
    } cases[] = {
        {"1024 x 1024", png(1024, 1024), true},
        {"wider", png(1025, 10), false},
        {"taller", png(10, 1025), false},
        {"above 4 MB", Qr(processor_sim::QrFormat::Png) + std::string(4 * 1024 * 1024, '\0'), false},
    };
    // The limits are inclusive at 1024 on both sides. The last case is a picture that prints well
    // by itself, with 4 MB of zeros behind it, so the byte count is the one reason to refuse it.
    // The printout succeeds in all four cases.
    for (const auto& c : cases) {
        auto lines = WithQr(1);
        ASSERT_TRUE(printer.Print(lines, c.bytes)) << c.what;
        EXPECT_EQ(!printer.Picture().isNull(), c.printed) << c.what;
    }
}

// The picture as printed: its module size, colours and place on an 80 mm
// roll, and the text it carries, read back by a QR reader.
TEST_F(ReceiptPrinterTest, ThePrintedQrPictureReadsBackAndKeepsItsModulesSharp) {
    testing_support::TempDir dir;
    for (auto [format, name] : {std::pair{processor_sim::QrFormat::Gif, "gif"},
                                std::pair{processor_sim::QrFormat::Png, "png"}}) {
        const std::string bytes = Qr(format);
        auto lines = WithQr(0);
        // The 40 digits give a wide line whose ink marks the text block for the centring check
        // below.
        lines.insert(lines.begin(), Text(u"1234567890123456789012345678901234567890"));
        ASSERT_TRUE(printer.Print(lines, bytes)) << name;
        ASSERT_EQ(printer.Images().size(), 1u);
        const QRect r = printer.Images()[0].image;
        const int bitmap = printer.Picture().width();
        // The limit of 5.2 cm comes to 415 dots at 203 dpi.
        EXPECT_LE(r.width(), static_cast<int>(5.2 / 2.54 * kDpi)) << name;
        // The width must be a whole multiple of the bitmap's, so that each pixel covers equally
        // many dots. A bitmap 100 pixels wide could be printed at 400 dots but not at 415.
        EXPECT_EQ(r.width() % bitmap, 0) << name;
        const QImage page = printer.pages.at(0);
        // Centred over the text: equal room on both sides of the line's block.
        const auto text = InkColumns(page, 0, kLineHeight);
        const int pictureLeft = r.left() + 32;  // the roll's unprintable edge
        // Compares the room left and right of the picture. The last ink column is inclusive, hence
        // the + 1 before the picture's right edge is subtracted.
        EXPECT_NEAR(pictureLeft - text.first, text.second + 1 - (pictureLeft + r.width()),
                    printer.Layout().fonts.at(16).avgCharWidth)
            << name;
        // Pure black and white inside the picture.
        const QImage picture = page.copy(r.translated(32, 0));
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                // Smooth scaling would leave grey dots along the module edges; one such dot fails
                // the test.
                ASSERT_TRUE(p == qRgb(0, 0, 0) || p == qRgb(255, 255, 255)) << name << " at " << x << "," << y;
            }
        if (!std::filesystem::exists("/usr/bin/zbarimg"))
            continue;
        const QString file = QString::fromStdString((dir.path() / (std::string("page-") + name + ".png")).string());
        ASSERT_TRUE(page.save(file));
        QProcess zbar;
        zbar.start(QStringLiteral("/usr/bin/zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        ASSERT_TRUE(zbar.waitForFinished(30000));
        // The output is compared untrimmed, so the newline that zbarimg puts after the text
        // belongs to the expected value.
        EXPECT_EQ(zbar.readAllStandardOutput().toStdString(), kQrText + "\n") << name;
    }
}

TEST_F(ReceiptPrinterTest, APdfFolderGetsOneFilePerPrintout) {
    testing_support::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    ASSERT_TRUE(plat::selectPrinterByName(QStringLiteral("pdf:") + folder));
    CReceiptPrinter pdf(conf);
    // The same printer object prints the same content twice, so the second job must find a file
    // name of its own and not replace the first.
    for (int i = 0; i < 2; ++i) {
        auto lines = WithQr(3);
        ASSERT_TRUE(pdf.PrintPrintout(lines, Qr()));
    }
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 2);
    for (const QString& f : files) {
        QFile file(QDir(folder).filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(4), QByteArray("%PDF")) << f.toStdString();
    }
}

// A printer that fails at one step of the job.
class FailingTarget : public plat::ImagePrintTarget {
public:
    enum Step { Begin, End };
    explicit FailingTarget(Step step) : ImagePrintTarget(kDpi, QSize(640, 2000), QMargins()), step_(step) {}
    QString name() const override { return QStringLiteral("Kasa-1"); }
    // A null painter is how a target reports that the job could not start.
    QPainter* begin() override { return step_ == Begin ? nullptr : ImagePrintTarget::begin(); }
    // The base's end runs first in either case, so the page is properly finished before the
    // failure is reported.
    bool end() override { return ImagePrintTarget::end() && step_ != End; }

private:
    Step step_;
};

// Covers three points of failure: no target, no painter, and a failure at the end when everything
// is already drawn. The first takes the printer's name from what the opener wrote; the other two
// openers leave that alone, so the name must come from the target itself.
TEST_F(ReceiptPrinterTest, AFailedJobIsOneErrorItemNamingThePrinter) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<plat::PrintTarget>(QString&)> open;
        const char16_t* printer;
    } cases[] = {
        {"unknown printer",
         [](QString& name) {
             name = QStringLiteral("Nema-Ga");
             return plat::openPrintTarget(name);
         },
         u"Nema-Ga"},
        {"begin fails", [](QString&) { return std::make_unique<FailingTarget>(FailingTarget::Begin); }, u"Kasa-1"},
        {"end fails", [](QString&) { return std::make_unique<FailingTarget>(FailingTarget::End); }, u"Kasa-1"},
    };
    for (const auto& c : cases) {
        CReceiptPrinter failing(conf, c.open);
        auto lines = WithQr(1);
        const int cursor = plat::CursorCounter::count();
        MsgList messages;
        EXPECT_FALSE(failing.PrintPrintout(lines, Qr(), &messages)) << c.what;
        // The cursor count has to be restored on the failing paths too, or it would stay raised
        // after the error.
        EXPECT_EQ(plat::CursorCounter::count(), cursor) << c.what;
        // The list is new for each case, so exactly one item means that a failure is not reported
        // twice.
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].text, u"Štampanje nije uspelo. (" + std::u16string(c.printer) + u")") << c.what;
        EXPECT_EQ(messages[0].severity, kSeverityError);
        EXPECT_EQ(messages[0].silent, 0);
        EXPECT_EQ(messages[0].blocking, 0);
        EXPECT_EQ(messages[0].writeToLog, 1);
    }
}

TEST_F(ReceiptPrinterTest, TheCursorIsShownWhilePrintingAndHiddenAgain) {
    // Reads the cursor counter from inside a draw, the one moment when the job is surely running;
    // after Print returns, the raised count could no longer be seen.
    struct Watch : RecordingPrinter {
        using RecordingPrinter::RecordingPrinter;
        int seen = 0;
        void DrawText(int line, double column, const QString& text, double pitch, QPainter& dc) override {
            seen = plat::CursorCounter::count();
            RecordingPrinter::DrawText(line, column, text, pitch, dc);
        }
    } watch(conf);
    const int cursor = plat::CursorCounter::count();
    auto lines = WithQr(1);
    ASSERT_TRUE(watch.Print(lines, Qr()));
    EXPECT_EQ(watch.seen, cursor + 1);
    EXPECT_EQ(plat::CursorCounter::count(), cursor);
}

}  // namespace
