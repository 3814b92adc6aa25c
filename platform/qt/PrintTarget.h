#pragma once
// Where a printout goes: a CUPS printer by name, a PDF file, or QImage pages.
// All draw in device dots with the origin at the printable area's top-left
// corner, as a printer's device context does.
#include <QImage>
#include <QMarginsF>
#include <QPainter>
#include <QSizeF>
#include <QString>
#include <memory>
#include <vector>

class QPrinter;
class QWidget;

namespace plat {

struct PrinterMetrics {
    int dpiX = 0;
    int dpiY = 0;
    int physicalWidth = 0;   // dots
    int physicalHeight = 0;
    int printableLeft = 0;   // unprintable edge, dots
    int printableTop = 0;
    int printableWidth = 0;
    int printableHeight = 0;
    bool landscape = false;

    int unprintableRight() const { return physicalWidth - printableLeft - printableWidth; }
};

class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    virtual QString name() const = 0;
    virtual PrinterMetrics metrics() const = 0;
    // A custom paper size in millimetres (portrait width and length).
    virtual bool setPaperSize(QSizeF millimetres) = 0;
    virtual bool setLandscape(bool landscape) = 0;
    // Starts the job; the painter lives until end().
    virtual QPainter* begin() = 0;
    virtual bool newPage() = 0;
    // False when the printer reported an error.
    virtual bool end() = 0;
    // The printer behind a printer target (for the print dialog), else null.
    virtual QPrinter* printer() { return nullptr; }
};

// QImage pages at a chosen resolution with unprintable edges (tests, previews).
class ImagePrintTarget : public PrintTarget {
public:
    ImagePrintTarget(int dpi, QSize pageDots, QMargins unprintable);
    QString name() const override { return QStringLiteral("image"); }
    PrinterMetrics metrics() const override;
    bool setPaperSize(QSizeF millimetres) override;
    bool setLandscape(bool landscape) override;
    QPainter* begin() override;
    bool newPage() override;
    bool end() override;

    // The finished pages, whole (edges included).
    const std::vector<QImage>& pages() const { return pages_; }

private:
    void startPage();
    int dpi_;
    QSize page_;
    QMargins edges_;
    bool landscape_ = false;
    std::unique_ptr<QPainter> painter_;
    QImage current_;
    std::vector<QImage> pages_;
};

// The printer name that means "a new PDF file in this folder per job".
constexpr const char* kPdfPrinterPrefix = "pdf:";

// The target for a printer name: "pdf:<folder>" (an 80 mm roll at 203 dpi,
// each job a new file created in the folder) or a CUPS queue. Null when the
// name names no usable printer.
std::unique_ptr<PrintTarget> openPrintTarget(const QString& name);

// A PDF file at the given path (created exclusively when the job begins).
std::unique_ptr<PrintTarget> openPdfFileTarget(const QString& path, QSizeF pageMillimetres, int dpi,
                                               QMarginsF unprintableMillimetres);

// The application's printer: selected by name ("" = the system default).
bool selectPrinterByName(const QString& name);
QString currentPrinterName();
std::unique_ptr<PrintTarget> openCurrentPrinter();
// The print setup dialog over the current printer; true when the user chose.
bool printSetup(QWidget* parent);

}  // namespace plat
