#pragma once
// The receipt list view's printing: one printout (print lines and QR image)
// printed once on the printer the configure-and-connect loop selected, laid
// out by CPrint with the printer settings of the configuration record. The
// list view embeds it and answers the document's PrintPrintout with it.
//
// A printout runs the framework's two print steps: a measuring pass sets the
// layout up on the printer (reading its metrics, opening no job) so the QR
// picture's height in text lines is known; the printing pass then begins one
// job, prints page by page (OnPrint) and ends it.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fiscal_client/processor/MsgItem.h"
#include "foundation/ui/CPrint.h"
#include "register_app/document/PrintLine.h"

struct ConfRecord;

class CReceiptPrinter {
public:
    // The printer to print on; name receives its name also when none opens.
    using TargetOpener = std::function<std::unique_ptr<plat::PrintTarget>(QString& name)>;

    static constexpr double kTextPitch = 16;   // "size 16": the normal font
    static constexpr double kLargePitch = 8;   // "size 8": its double-height twin
    static constexpr double kQrMinCm = 4.0;
    static constexpr double kQrCm = 5.2;
    static constexpr int kQrMarginPct = 4;

    // The record is read at every printout, so changed settings apply at once.
    explicit CReceiptPrinter(const ConfRecord& conf, TargetOpener open = {});
    virtual ~CReceiptPrinter();
    CReceiptPrinter(const CReceiptPrinter&) = delete;
    CReceiptPrinter& operator=(const CReceiptPrinter&) = delete;

    // True when the whole printout was printed, or when it has no lines (no
    // job then). A failure is one error item naming the printer, added to
    // messages when given, else shown; there is no retry.
    bool PrintPrintout(std::vector<PrintLine>& lines, const std::string& qrImage, MsgList* messages = nullptr);

    // The framework's steps. OnPreparePrinting sets the layout up on the
    // job's printer; in the measuring pass it then cancels (false).
    bool OnPreparePrinting(CPrintInfo& info);
    // One page from the next print line on.
    void OnPrint(QPainter& dc, int page);

    int Width() const { return width_; }
    int LinesBefore() const { return linesBefore_; }
    int ImageLines() const { return imageLines_; }
    int LinesAfter() const { return linesAfter_; }
    // The QR picture decoded from the printout's bytes; null when there were
    // none or they did not decode.
    const QImage& Picture() const { return picture_; }
    const CPrint& Layout() const { return print_; }
    // The page OnPrint is printing (1 = the first).
    int CurrentPage() const { return page_; }

    // Sees every job begin and every text and picture drawn, in dots on the
    // page, whatever the printer; lets a running register's printouts be read.
    struct DrawWatch {
        std::function<void()> job;
        std::function<void(int page, QPoint at, const QString& text)> text;
        std::function<void(int page, const QRect& at)> image;
    };
    void SetDrawWatch(DrawWatch watch) { watch_ = std::move(watch); }

protected:
    // Every draw of a printout passes here (tests record them).
    virtual void DrawText(int line, double column, const QString& text, double pitch, QPainter& dc);
    virtual int DrawImage(int line, PrintImageBox& box, QPainter& dc);

private:
    PrintImageBox QrBox() const;
    void CountLines();
    bool Fail(const QString& printer, MsgList* messages);

    const ConfRecord& conf_;
    TargetOpener open_;
    DrawWatch watch_;
    CPrint print_;
    std::vector<PrintLine>* lines_ = nullptr;
    QImage picture_;
    size_t next_ = 0;
    bool measuring_ = false;
    int width_ = 0;
    int linesBefore_ = 0;
    int imageLines_ = 0;
    int linesAfter_ = 0;
    int page_ = 0;
};
