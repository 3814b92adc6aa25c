/*
 * Checks print targets without a real printer, using PDF files in temporary folders and in-memory
 * page images. A job runs from begin, which hands out the painter or null, through drawing and
 * newPage to end; files and pages are inspected after that. Metrics are checked in dots, and the
 * image pages allow checks of single pixels, which is how the fixed font's cell limits are
 * measured.
 */
#include "platform/qt/PrintTarget.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/qt/FixedFont.h"
#include "tests/support/TempDir.h"

namespace {

using namespace plat;

// The "pdf:" prefix selects a folder as the printer, but the folder must exist. The selected name
// is reported back with its prefix.
TEST(SelectPrinterByName, UnknownNamesFailAndPdfFoldersWork) {
    testing_support::TempDir dir;
    QString folder = QString::fromStdString(dir.path().string());
    EXPECT_FALSE(selectPrinterByName(QStringLiteral("No such printer 4711")));
    EXPECT_FALSE(selectPrinterByName(QStringLiteral("pdf:") + folder + QStringLiteral("/missing")));
    ASSERT_TRUE(selectPrinterByName(QStringLiteral("pdf:") + folder));
    EXPECT_EQ(currentPrinterName(), QStringLiteral("pdf:") + folder);
}

TEST(PdfTarget, EachJobIsANewFileOnARoll) {
    testing_support::TempDir dir;
    QString folder = QString::fromStdString(dir.path().string());
    auto target = openPrintTarget(QStringLiteral("pdf:") + folder);
    ASSERT_TRUE(target);
    PrinterMetrics m = target->metrics();
    EXPECT_EQ(m.dpiX, 203);
    // 80 mm at 203 dpi is 80 / 25.4 * 203, about 639 dots; 4 mm gives about 32. The tolerance of 1
    // allows for rounding.
    EXPECT_NEAR(m.physicalWidth, 639, 1);  // 80 mm
    EXPECT_NEAR(m.printableLeft, 32, 1);   // 4 mm
    for (int job = 0; job < 2; ++job) {
        QPainter* p = target->begin();
        ASSERT_TRUE(p);
        p->drawLine(0, 0, 100, 100);
        EXPECT_TRUE(target->end());
    }
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2);
    QFile f(QDir(folder).filePath(files[0]));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(4) == "%PDF");
}

// When the path is already occupied, begin returns null and the old bytes stay as they were.
TEST(PdfTarget, AnExistingFileIsNeverOverwritten) {
    testing_support::TempDir dir;
    QString path = QString::fromStdString((dir.path() / "out.pdf").string());
    QFile existing(path);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    auto target = openPdfFileTarget(path, QSizeF(80, 100), 203, QMarginsF());
    EXPECT_EQ(target->begin(), nullptr);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep"));
}

TEST(ImagePrintTarget, MetricsPagesAndLandscape) {
    ImagePrintTarget target(200, QSize(400, 600), QMargins(10, 20, 30, 40));
    PrinterMetrics m = target.metrics();
    // The margins are left 10, top 20, right 30, bottom 40: the width is 400 - 10 - 30 = 360 and
    // the height 600 - 20 - 40 = 540.
    EXPECT_EQ(m.printableWidth, 360);
    EXPECT_EQ(m.printableHeight, 540);
    EXPECT_EQ(m.unprintableRight(), 30);
    QPainter* p = target.begin();
    ASSERT_TRUE(p);
    p->fillRect(0, 0, 1, 1, Qt::black);  // the printable corner
    target.newPage();
    EXPECT_TRUE(target.end());
    ASSERT_EQ(target.pages().size(), 2u);
    // The painter's origin is the printable corner, so its pixel (0, 0) lands at (10, 20) on the
    // whole page.
    EXPECT_EQ(target.pages()[0].pixelColor(10, 20), QColor(Qt::black));
    EXPECT_EQ(target.pages()[0].pixelColor(9, 19), QColor(Qt::white));
    target.setLandscape(true);
    EXPECT_EQ(target.metrics().physicalWidth, 600);
}

TEST(FixedFont, EachCharacterAdvancesExactlyAndStaysInItsCell) {
    ImagePrintTarget target(203, QSize(600, 200), QMargins());
    QPainter* p = target.begin();
    FixedFont font({34, 12}, p->device());
    font.draw(*p, 0, 50, QStringLiteral("ČĆŽŠĐjgy|"));
    font.draw(*p, 0, 100, QStringLiteral("ЉЊЏШжд"));
    target.end();
    const QImage& page = target.pages()[0];
    // These start values describe a page without ink. Such a page passes the first three checks
    // below and fails the last one, since maxX stays -1.
    int minY = 200, maxY = -1, maxX = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128) {
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                maxX = std::max(maxX, x);
            }
    EXPECT_GE(minY, 50);
    // The second line's cell starts at 100 and is 34 dots high, so ink must end before 134.
    EXPECT_LT(maxY, 134);
    // The limit is 110, two dots past the ninth cell; ink beyond 96 proves that the ninth
    // character was drawn in its place.
    EXPECT_LT(maxX, 9 * 12 + 2);  // nine characters of 12 dots
    EXPECT_GT(maxX, 8 * 12);
}

}  // namespace
