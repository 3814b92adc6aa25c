/*
 * Gives three kinds of print target one job cycle: begin() hands out a painter, newPage() moves
 * on, end() finishes and reports success. Paper size and orientation are set before begin(), and
 * metrics() can be asked without a job running. The functions at the end turn a printer name into
 * a target. They share one selected name, kept for the life of the process, where empty stands for
 * the system default.
 */
#include "platform/qt/PrintTarget.h"

#include <QDir>
#include <QFile>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace plat {
namespace {

constexpr double kMmPerInch = 25.4;

// Rounds to the nearest dot: 80 mm at 203 dpi is 639.37, which gives 639.
int dots(double millimetres, int dpi) { return static_cast<int>(millimetres * dpi / kMmPerInch + 0.5); }

// The layout applies its orientation to both rectangles, so width and height come out already
// swapped for landscape. The paint rectangle's left and top are the unprintable edges.
PrinterMetrics metricsOf(const QPageLayout& layout, int dpi) {
    PrinterMetrics m;
    m.dpiX = m.dpiY = dpi;
    QRect full = layout.fullRectPixels(dpi);
    QRect paint = layout.paintRectPixels(dpi);
    m.physicalWidth = full.width();
    m.physicalHeight = full.height();
    m.printableLeft = paint.left();
    m.printableTop = paint.top();
    m.printableWidth = paint.width();
    m.printableHeight = paint.height();
    m.landscape = layout.orientation() == QPageLayout::Landscape;
    return m;
}

// ExactMatch keeps Qt from replacing a size close to a standard one with that standard size.
QPageSize customSize(QSizeF mm) { return QPageSize(mm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch); }

// A PDF file written through QPdfWriter; the file is created exclusively
// when the job begins, in a folder (a new numbered name per job) or at a path.
class PdfTarget : public PrintTarget {
public:
    // Either folder or path is empty; an empty folder selects the fixed path.
    PdfTarget(QString folder, QString path, QSizeF mm, int dpi, QMarginsF edges)
        : folder_(std::move(folder)), path_(std::move(path)), dpi_(dpi),
          layout_(customSize(mm), QPageLayout::Portrait, edges, QPageLayout::Millimeter) {}
    QString name() const override {
        // The folder form can be passed back to openPrintTarget().
        return folder_.isEmpty() ? path_ : QString::fromLatin1(kPdfPrinterPrefix) + folder_;
    }
    PrinterMetrics metrics() const override { return metricsOf(layout_, dpi_); }
    // Changes layout_ only. begin() copies it to the writer, so a call during a job alters
    // metrics() but not the pages being written.
    bool setPaperSize(QSizeF mm) override {
        layout_.setPageSize(customSize(mm));
        return layout_.isValid();
    }
    bool setLandscape(bool landscape) override {
        layout_.setOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        return true;
    }
    QPainter* begin() override {
        // The file is opened first, so a name that cannot be created fails before there is a
        // writer. Resolution and layout must be set before the painter starts, as that begins the
        // first page.
        if (!openFile()) return nullptr;
        writer_ = std::make_unique<QPdfWriter>(&file_);
        writer_->setResolution(dpi_);
        writer_->setPageLayout(layout_);
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(writer_.get())) return nullptr;
        return painter_.get();
    }
    bool newPage() override { return writer_ && writer_->newPage(); }
    bool end() override {
        // Each object is let go before the one it writes to: painter, writer, file. The error is
        // read after close() because closing flushes buffered bytes and can itself fail, as on a
        // full disk.
        bool ok = painter_ && painter_->end();
        painter_.reset();
        writer_.reset();
        file_.close();
        return ok && file_.error() == QFileDevice::NoError;
    }
    QString fileName() const { return file_.fileName(); }

private:
    bool openFile() {
        if (folder_.isEmpty()) {
            file_.setFileName(path_);
            return file_.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        }
        QDir dir(folder_);
        // Takes the lowest free number: with print-00001.pdf and print-00002.pdf present, the job
        // gets print-00003.pdf. NewOnly makes the open fail on an existing file, so two processes
        // cannot take the same name.
        for (int n = 1; n < 100000; ++n) {
            file_.setFileName(dir.filePath(QStringLiteral("print-%1.pdf").arg(n, 5, 10, QLatin1Char('0'))));
            if (file_.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
            // A missing folder ends the search at once instead of failing on each number.
            if (!dir.exists()) return false;
        }
        return false;
    }

    QString folder_;
    QString path_;
    int dpi_;
    QPageLayout layout_;
    // The order of these three matters: members are destroyed in reverse, so the painter goes
    // before its writer and the writer before its file.
    QFile file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
};

// Page settings live in the QPrinter itself, so metrics() follows whatever was last set on it. The
// painter is declared after the printer in order to be destroyed first.
class PrinterTarget : public PrintTarget {
public:
    explicit PrinterTarget(const QPrinterInfo& info) : printer_(info, QPrinter::HighResolution) {}
    QString name() const override { return printer_.printerName(); }
    PrinterMetrics metrics() const override { return metricsOf(printer_.pageLayout(), printer_.resolution()); }
    bool setPaperSize(QSizeF mm) override { return printer_.setPageSize(customSize(mm)); }
    bool setLandscape(bool landscape) override {
        return printer_.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    QPainter* begin() override {
        painter_ = std::make_unique<QPainter>();
        if (!painter_->begin(&printer_)) return nullptr;
        return painter_.get();
    }
    bool newPage() override { return printer_.newPage(); }
    bool end() override {
        bool ok = painter_ && painter_->end();
        painter_.reset();
        return ok && printer_.printerState() != QPrinter::Error;
    }
    QPrinter* printer() override { return &printer_; }

private:
    QPrinter printer_;
    std::unique_ptr<QPainter> painter_;
};

QString& selectedName() {
    static QString name;
    return name;
}

bool isPdfName(const QString& name) { return name.startsWith(QLatin1String(kPdfPrinterPrefix)); }

}  // namespace

ImagePrintTarget::ImagePrintTarget(int dpi, QSize pageDots, QMargins unprintable)
    : dpi_(dpi), page_(pageDots), edges_(unprintable) {}

// Landscape swaps the sheet but not the edges: a 600 × 800 page with 10 dots left and right
// becomes 800 wide, 780 of it printable.
PrinterMetrics ImagePrintTarget::metrics() const {
    PrinterMetrics m;
    m.dpiX = m.dpiY = dpi_;
    QSize size = landscape_ ? page_.transposed() : page_;
    m.physicalWidth = size.width();
    m.physicalHeight = size.height();
    m.printableLeft = edges_.left();
    m.printableTop = edges_.top();
    m.printableWidth = size.width() - edges_.left() - edges_.right();
    m.printableHeight = size.height() - edges_.top() - edges_.bottom();
    m.landscape = landscape_;
    return m;
}

bool ImagePrintTarget::setPaperSize(QSizeF mm) {
    // page_ is kept in portrait and swapped only where it is used. It is overwritten even when the
    // result is false.
    page_ = QSize(dots(mm.width(), dpi_), dots(mm.height(), dpi_));
    return !page_.isEmpty();
}

bool ImagePrintTarget::setLandscape(bool landscape) {
    landscape_ = landscape;
    return true;
}

void ImagePrintTarget::startPage() {
    QSize size = landscape_ ? page_.transposed() : page_;
    current_ = QImage(size, QImage::Format_RGB32);
    current_.fill(Qt::white);
    // Dots per metre, as QImage wants: 203 dpi gives 7992.
    int dpm = static_cast<int>(dpi_ / 0.0254 + 0.5);
    current_.setDotsPerMeterX(dpm);
    current_.setDotsPerMeterY(dpm);
    painter_ = std::make_unique<QPainter>(&current_);
    painter_->translate(edges_.left(), edges_.top());
}

QPainter* ImagePrintTarget::begin() {
    // Starting a job discards the pages of the one before.
    pages_.clear();
    startPage();
    return painter_.get();
}

bool ImagePrintTarget::newPage() {
    if (!painter_) return false;
    // The painter object stays the same for the caller; only its device changes.
    painter_->end();
    // The stored copy shares its pixels until current_ is given a new image below, so the finished
    // page stays as drawn.
    pages_.push_back(current_);
    QSize size = landscape_ ? page_.transposed() : page_;
    current_ = QImage(size, QImage::Format_RGB32);
    current_.fill(Qt::white);
    current_.setDotsPerMeterX(pages_.back().dotsPerMeterX());
    current_.setDotsPerMeterY(pages_.back().dotsPerMeterY());
    painter_->begin(&current_);
    // QPainter::begin() resets the painter, so the origin is moved again; the caller must likewise
    // set font and pen anew on each page.
    painter_->translate(edges_.left(), edges_.top());
    return true;
}

bool ImagePrintTarget::end() {
    if (!painter_) return false;
    painter_->end();
    painter_.reset();
    // The last page is stored only here, so a job without newPage() still yields one page.
    pages_.push_back(current_);
    return true;
}

std::unique_ptr<PrintTarget> openPrintTarget(const QString& name) {
    if (isPdfName(name)) {
        QString folder = name.mid(static_cast<int>(qstrlen(kPdfPrinterPrefix)));
        // The folder must already exist; it is not created.
        if (folder.isEmpty() || !QDir(folder).exists()) return nullptr;
        // A receipt roll: 80 mm paper, 72 mm printable.
        return std::make_unique<PdfTarget>(folder, QString(), QSizeF(80, 297), 203, QMarginsF(4, 0, 4, 0));
    }
    QPrinterInfo info = name.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(name);
    if (info.isNull()) return nullptr;
    return std::make_unique<PrinterTarget>(info);
}

// The path is first tried in begin(), which returns null when the file exists or cannot be
// created.
std::unique_ptr<PrintTarget> openPdfFileTarget(const QString& path, QSizeF mm, int dpi, QMarginsF edges) {
    return std::make_unique<PdfTarget>(QString(), path, mm, dpi, edges);
}

bool selectPrinterByName(const QString& name) {
    // Opening a target only tests the name, and creates no PDF file since that waits for begin().
    // An empty or unusable name leaves the selection as it was.
    if (name.isEmpty() || !openPrintTarget(name)) return false;
    selectedName() = name;
    return true;
}

QString currentPrinterName() {
    return selectedName().isEmpty() ? QPrinterInfo::defaultPrinterName() : selectedName();
}

std::unique_ptr<PrintTarget> openCurrentPrinter() { return openPrintTarget(selectedName()); }

bool printSetup(QWidget* parent) {
    auto target = openCurrentPrinter();
    // A PDF target has no QPrinter, so no dialog appears for it.
    if (!target || !target->printer()) return false;
    QPrintDialog dialog(target->printer(), parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    // Only the name is kept; other choices made in the dialog go with the target on return.
    selectedName() = target->printer()->printerName();
    return true;
}

}  // namespace plat
