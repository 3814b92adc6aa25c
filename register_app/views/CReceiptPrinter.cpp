/*
 * Prints one list of lines with an optional QR picture as a single job. PrintPrintout fixes the
 * width and decodes the picture, then calls OnPreparePrinting twice: once to measure, after which
 * CountLines turns the layout into line counts, and once to print with the total known. OnPrint
 * then draws page after page, moving next_ through the list until it is used up. The list is
 * borrowed, so lines_ points to it only while PrintPrintout runs.
 */
#include "register_app/views/CReceiptPrinter.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <algorithm>

#include "fiscal_client/processor/PfrHost.h"
#include "foundation/mlib/Transliteration.h"
#include "platform/qt/Cursor.h"
#include "register_app/settings/ConfRecord.h"

namespace {

std::unique_ptr<plat::PrintTarget> OpenSelectedPrinter(QString& name) {
    // The name is set before the printer is opened, so that a failure message can still give it.
    name = plat::currentPrinterName();
    return plat::openCurrentPrinter();
}

// A verification code is a few hundred pixels; anything far bigger is not
// one and must not cost the register its memory.
constexpr qsizetype kMaxPictureBytes = 4 * 1024 * 1024;
constexpr int kMaxPictureSide = 1024;

QImage DecodePicture(const std::string& bytes) {
    if (bytes.empty() || static_cast<qsizetype>(bytes.size()) > kMaxPictureBytes)
        return {};
    // fromRawData does not copy: bytes must outlive the buffer and the reader, which are both
    // local here.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(16);  // MB
    // The size is asked for before the pixels are decoded, so a picture that is too large is
    // refused without being unpacked. 1024 x 1024 pixels of 4 bytes make 4 MB, well below the 16
    // MB limit.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return {};
    QImage picture;
    if (!reader.read(&picture))
        return {};
    return picture;
}

// A stored NUL would end the text where the font draws it.
QString PrintableText(const std::u16string& text) {
    QString s = QString::fromStdU16String(text);
    s.replace(QChar(u'\0'), QChar(u' '));
    return s;
}

}  // namespace

CReceiptPrinter::CReceiptPrinter(const ConfRecord& conf, TargetOpener open)
    : conf_(conf), open_(open ? std::move(open) : TargetOpener(OpenSelectedPrinter)) {}

CReceiptPrinter::~CReceiptPrinter() = default;

bool CReceiptPrinter::PrintPrintout(std::vector<PrintLine>& lines, const std::string& qrImage, MsgList* messages) {
    plat::CursorShown cursor;
    if (lines.empty())
        return true;
    lines_ = &lines;
    // Clears lines_ through a reference to the member on every way out, early returns and
    // exceptions included, so no pointer to the caller's list is left behind.
    struct Detach {
        std::vector<PrintLine>*& lines;
        ~Detach() { lines = nullptr; }
    } detach{lines_};

    // The width comes from the texts as they will print.
    const bool latin = conf_.printLatin != 0;
    width_ = 0;
    for (PrintLine& line : lines) {
        // This rewrites the caller's own line, which stays transliterated after the call.
        if (latin)
            MLib::CyrToLat(line.text);
        width_ = std::max(width_, static_cast<int>(line.text.size()));
    }
    width_ = std::max(width_, 1);  // a printout of rules alone still has a line
    picture_ = DecodePicture(qrImage);

    CPrintInfo info;
    QString printer;
    info.target = open_(printer);
    if (!info.target)
        return Fail(printer, messages);
    printer = info.target->name();

    // OnPreparePrinting clears this flag itself, so the second call below is the printing one. The
    // first result is ignored because a measuring call returns false by design.
    measuring_ = true;
    OnPreparePrinting(info);
    CountLines();
    if (!OnPreparePrinting(info))
        return Fail(printer, messages);

    QPainter* dc = info.target->begin();
    if (!dc)
        return Fail(printer, messages);
    if (watch_.job)
        watch_.job();
    bool ok = true;
    // Each page moves next_ on by at least one, because OnPrint leaves an item for the next page
    // only when y is above 0. The loop therefore ends.
    for (page_ = 1;; ++page_) {
        if (page_ > 1 && !info.target->newPage()) {
            ok = false;
            break;
        }
        OnPrint(*dc, page_);
        if (next_ >= lines.size())
            break;
    }
    // end() stands left of the &&, so the job is closed even after newPage failed.
    ok = info.target->end() && ok;
    return ok ? true : Fail(printer, messages);
}

bool CReceiptPrinter::OnPreparePrinting(CPrintInfo& info) {
    // Starting from a fresh CPrint keeps the measuring pass's state out of the printing pass.
    print_ = CPrint();
    print_.charsPerLine = width_;
    print_.pitchAndFamily = conf_.fontFamily;
    print_.currentPitch = kTextPitch;
    print_.wantedCpi = conf_.charsPerInch.get();
    print_.linesPerInch = conf_.linesPerInch.get();
    print_.alignment = conf_.alignment;
    print_.leftMarginPct = conf_.leftMarginPct.get();
    print_.rightMarginPct = conf_.rightMarginPct.get();
    // A receipt roll: no margin lines, the kind 1 font as the double-height
    // twin of the text font, the configured margins whatever the printer's
    // edges are.
    print_.doubleHeightFonts = true;
    print_.forceMargins = true;
    print_.topMarginLines = 0;
    print_.bottomMarginLines = 0;
    print_.headerLines = 0;
    print_.footerLines = 0;
    // The counts are not known while measuring, hence -1. Afterwards 10 lines before, 8 for the
    // picture and 3 after it give 21.
    print_.documentLines = measuring_ ? -1 : linesBefore_ + imageLines_ + linesAfter_;
    print_.SetFontSizes({kTextPitch, conf_.charsPerInch.get()});

    next_ = 0;
    info.direct = true;
    const bool ok = print_.PreparePrinting(info);
    if (measuring_) {
        measuring_ = false;
        return false;  // the job is cancelled: nothing is printed
    }
    return ok;
}

// CountLines and OnPrint both build the box here, so they lay out the picture from the same input.
// A new box is made each time because laying out and drawing take it by non-const reference.
PrintImageBox CReceiptPrinter::QrBox() const {
    PrintImageBox box;
    box.picture = picture_;
    box.widthCm = kQrCm;
    box.marginPct = kQrMarginPct;
    box.widthChars = width_;
    return box;
}

// Needs the layout that the measuring pass left in print_. A text, a large text, the picture and a
// rule give 1 + 2 = 3 lines before and 1 after.
void CReceiptPrinter::CountLines() {
    linesBefore_ = imageLines_ = linesAfter_ = 0;
    bool after = false;
    for (const PrintLine& line : *lines_) {
        if (line.kind == PrintLine::kImage) {
            PrintImageBox box = QrBox();
            imageLines_ += print_.LayoutImage(box);
            after = true;
            continue;
        }
        (after ? linesAfter_ : linesBefore_) += line.kind == PrintLine::kLarge ? 2 : 1;
    }
}

void CReceiptPrinter::OnPrint(QPainter& dc, int page) {
    page_ = page;
    const int pageLines = print_.linesPerPage;
    int y = 0;
    while (lines_ && next_ < lines_->size()) {
        const PrintLine& line = (*lines_)[next_];
        switch (line.kind) {
        case PrintLine::kText:
            DrawText(y, line.value, PrintableText(line.text), kTextPitch, dc);
            y += 1;
            break;
        case PrintLine::kLarge:
            // The line's own value is not used here: large text is centred whatever it holds, and
            // it takes two lines.
            DrawText(y, PrintLine::kCentred, PrintableText(line.text), kLargePitch, dc);
            y += 2;
            break;
        case PrintLine::kImage: {
            PrintImageBox box = QrBox();
            const int needed = print_.LayoutImage(box);
            // With 60 lines per page and y at 55, a picture of 8 lines does not fit in the
            // remaining 5 and waits for the next page.
            if (needed > pageLines - y) {
                // The picture starts the next page, unless this page is still
                // empty: a picture taller than a page is printed there, cut at
                // the page's end, or every page would pass it on.
                if (y > 0)
                    return;
                dc.save();
                // The rectangle reaches 1048576 dots to either side, so in practice only its lower
                // edge cuts the picture.
                dc.setClipRect(QRect(-(1 << 20), 0, 1 << 21,
                                     (print_.topMarginLines + pageLines) * print_.lineHeight));
                y += DrawImage(y, box, dc);
                dc.restore();
            } else {
                y += DrawImage(y, box, dc);
            }
            break;
        }
        case PrintLine::kRule:
        case PrintLine::kDoubleRule:
            DrawText(y, 0, QString(width_, QLatin1Char(line.kind == PrintLine::kDoubleRule ? '=' : '-')), kTextPitch,
                     dc);
            y += 1;
            break;
        default:
            break;  // a kind no printout makes prints nothing
        }
        ++next_;
        // An item is started no lower than pageLines - 2, which leaves room for a two-line text:
        // with 60 lines, one started at 58 ends exactly at 60.
        if (y >= pageLines - 1)
            return;
    }
}

void CReceiptPrinter::DrawText(int line, double column, const QString& text, double pitch, QPainter& dc) {
    print_.PrintText(line, column, text, pitch, 0, dc);
    if (watch_.text)
        watch_.text(page_, print_.TextPosition(line, column, static_cast<int>(text.size()), pitch), text);
}

int CReceiptPrinter::DrawImage(int line, PrintImageBox& box, QPainter& dc) {
    // The returned line count moves y in OnPrint. The watch hears of a picture only if it took up
    // lines and is not null.
    const int lines = print_.PrintImage(line, box, dc);
    if (watch_.image && lines > 0 && !box.picture.isNull())
        watch_.image(page_, box.rect);
    return lines;
}

// The result is false in each case, so callers can return it directly.
bool CReceiptPrinter::Fail(const QString& printer, MsgList* messages) {
    MsgList list = MakeMsgList(u"Štampanje nije uspelo. (" + printer.toStdU16String() + u")", false, false,
                               kSeverityError, true);
    if (messages)
        messages->insert(messages->end(), list.begin(), list.end());
    else
        GetPfrHost().ShowMessages(std::move(list));
    return false;
}
