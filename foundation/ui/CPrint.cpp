/*
 * Lays out fixed-pitch pages for a printer and draws text, separators and pictures on them.
 * PreparePrinting gets the printer and the page range and calls SetupPrinter, which fits paper and
 * margins, then fonts, alignment and lines; this order matters, as each step reads results of
 * earlier ones. The drawing methods rely on those results, so a setup must succeed before them.
 * Fonts are looked up by pitch, and the one at currentPitch decides how wide the text block is.
 */
#include "foundation/ui/CPrint.h"

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <cmath>

#include "platform/qt/FixedFont.h"

namespace {

constexpr int kFixedPitch = 1;

// The real fonts are scaled to any width, so they realise what is asked.
int realisedWidth(const PrintFontRec& rec) { return rec.height > 0 ? std::max(rec.width, 1) : 0; }

bool runPrintDialog(CPrintInfo& info) {
    // A target without a QPrinter counts as accepted, so printing goes on without a dialog.
    QPrinter* printer = info.target ? info.target->printer() : nullptr;
    if (!printer) return true;
    printer->setFromTo(info.minPage, info.maxPage);
    QPrintDialog dialog(printer);
    dialog.setMinMax(info.minPage, info.maxPage);
    return dialog.exec() == QDialog::Accepted;
}

// Other codes give an invalid size, on which ApplyPaperAndMargins leaves the paper as it is.
QSizeF standardPaperMm(int code) {
    switch (code) {
    case 1: return QPageSize(QPageSize::Letter).size(QPageSize::Millimeter);
    case 9: return QPageSize(QPageSize::A4).size(QPageSize::Millimeter);
    case 11: return QPageSize(QPageSize::A5).size(QPageSize::Millimeter);
    default: return {};
    }
}

}  // namespace

CPrint::CPrint() : measurer_(realisedWidth) { SetFontSizes({5, 6, 10, 12, 15, 17, 20}); }

CPrint::~CPrint() = default;
// PreparePrinting saves and restores the whole object by copying, so new members must be copyable.
// Copies share the fonts held in realised_.
CPrint::CPrint(const CPrint&) = default;
CPrint& CPrint::operator=(const CPrint&) = default;

void CPrint::SetFontSizes(const std::vector<double>& pitches) {
    fonts.clear();
    realised_.clear();
    for (double p : pitches) fonts[p].pitch = p;
}

const PrintFontRec* CPrint::current() const {
    auto it = fonts.find(currentPitch);
    return it == fonts.end() ? nullptr : &it->second;
}

bool CPrint::PreparePrinting(CPrintInfo& info) {
    if (!info.target) info.target = plat::openCurrentPrinter();
    if (!info.target) return false;
    if (!info.direct) {
        // A layout for the printer as it is, only for the dialog's page range.
        CPrint before = *this;
        // This trial replaces -1 settings such as topMarginLines and linesPerPage with computed
        // values. Restoring the copy brings the -1 back, so the final setup computes them for the
        // printer as the dialog left it.
        if (SetupPrinter(*info.target) && pageCount != -1) {
            info.minPage = 1;
            info.maxPage = pageCount;
        }
        *this = before;
        if (!(info.dialog ? info.dialog(info) : runPrintDialog(info))) return false;
    }
    if (!SetupPrinter(*info.target)) return false;
    if (pageCount != -1) {
        info.minPage = 1;
        info.maxPage = pageCount;
    }
    return true;
}

bool CPrint::SetupPrinter(plat::PrintTarget& target) {
    if (charsPerLine <= 0) return false;
    realised_.clear();
    // Makes sure current() is not null in the loop below.
    if (!fonts.count(currentPitch)) fonts[currentPitch].pitch = currentPitch;
    bool turned = false;
    for (;;) {
        ApplyPaperAndMargins(target);
        LayoutFonts();
        AlignLine();
        // Suppose a font gets no narrower than 10 dots: a 780-dot line holds 78 characters, so
        // with 80 wanted the page is turned. After that the layout is accepted whether or not the
        // line fits.
        if (turned || current()->charsPerLine >= charsPerLine) break;
        // The line does not fit in portrait: landscape, once.
        target.setLandscape(true);
        turned = true;
    }
    LayoutLines();
    return true;
}

void CPrint::ApplyPaperAndMargins(plat::PrintTarget& target) {
    plat::PrinterMetrics m = target.metrics();
    if (paperSize == 256) {
        // Dots to tenths of a millimetre, 254 to the inch. sideMargin is 0 when the printable area
        // is centred, and the width is then that of the whole sheet.
        auto tenths = [&](double dots) { return dots * 254.0 / m.dpiX; };
        double sideMargin = (m.physicalWidth - m.printableWidth) / 2.0 - m.printableLeft;
        double width = tenths(m.physicalWidth) - 2 * tenths(sideMargin);
        target.setPaperSize(QSizeF(width / 10.0, paperLength / 10.0));
        // New paper means new metrics; the margins below must be worked out from these.
        m = target.metrics();
    } else if (paperSize != -1) {
        QSizeF mm = standardPaperMm(paperSize);
        if (mm.isValid()) {
            target.setPaperSize(mm);
            m = target.metrics();
        }
    }
    dpiX = m.dpiX;
    dpiY = m.dpiY;
    printableWidth = m.printableWidth;
    printableHeight = m.printableHeight;
    leftIndent = 0;
    const int left = static_cast<int>(m.physicalWidth * leftMarginPct / 100.0);
    const int right = static_cast<int>(m.physicalWidth * rightMarginPct / 100.0);
    if (!forceMargins && m.printableLeft >= left && m.unprintableRight() >= right) return;
    // Margins count from the sheet's edge, so the printer's own unprintable strip is taken off: 5%
    // of 2400 dots is 120, and with printableLeft at 50 the indent is 70.
    leftIndent = std::max(0, left - m.printableLeft);
    printableWidth -= leftIndent + std::max(0, right - m.unprintableRight());
}

void CPrint::LayoutFonts() {
    // Dots per character times pitch, so that dividing by a pitch gives that font's width. For
    // 2400 dots, 80 characters and pitch 10 this is 300: 30 dots at pitch 10, 15 at pitch 20.
    double base = static_cast<double>(printableWidth / charsPerLine) * currentPitch;
    if (wantedCpi > 0 && printableWidth > 0) {
        // Only ever narrows the text. The line above at 300 dpi has 10 characters per inch; a
        // wantedCpi of 12 cuts base from 300 to 250, one of 10 or less changes nothing.
        double actual = dpiX / (static_cast<double>(printableWidth) / charsPerLine);
        if (wantedCpi > actual) base *= actual / wantedCpi;
    }
    if (doubleHeightFonts) {
        // The keys are gathered first, so the walk meets no twin inserted on the way. The twin of
        // 12 is filed under 6 but keeps pitch 12: the width of 12 at double height.
        std::vector<double> plain;
        for (const auto& [key, rec] : fonts)
            if (!rec.doubleHeight) plain.push_back(key);
        for (double p : plain) {
            PrintFontRec twin;
            twin.pitch = p;
            twin.doubleHeight = true;
            fonts.insert_or_assign(p / 2, twin);  // a twin replaces a plain font of its key
        }
    }
    const int cell = linesPerInch > 0 ? static_cast<int>(dpiY / linesPerInch) : 0;
    for (auto& [key, rec] : fonts) {
        rec.family = pitchAndFamily | kFixedPitch;
        rec.height = rec.doubleHeight ? 2 * cell : cell;
        // Narrower requests until the font realises no more than the wanted width.
        const int wanted = static_cast<int>(base / rec.pitch);
        // Stops at width 1 at the latest, so a font that cannot get narrow enough still ends the
        // loop, with avgCharWidth above wanted.
        for (int width = wanted;; --width) {
            rec.width = width;
            rec.avgCharWidth = measurer_(rec);
            if (rec.avgCharWidth <= wanted || width <= 1) break;
        }
    }
}

void CPrint::AlignLine() {
    const PrintFontRec* cur = current();
    // All fonts share this block: if it is 2400 dots wide, a 30-dot font gets 80 characters per
    // line and a 15-dot font 160. Alignment -1 centres the block, -2 moves it to the right.
    int block = std::min(printableWidth, charsPerLine * (cur ? cur->avgCharWidth : 0));
    leftOffset = leftIndent;
    if (alignment == -1) leftOffset += (printableWidth - block) / 2;
    else if (alignment == -2) leftOffset += printableWidth - block;
    for (auto& [key, rec] : fonts)
        rec.charsPerLine = rec.height > 0 && rec.avgCharWidth > 0 ? block / rec.avgCharWidth : 0;
}

void CPrint::LayoutLines() {
    lineHeight = linesPerInch > 0 ? static_cast<int>(dpiY / linesPerInch) : 0;
    const int pageLines = lineHeight > 0 ? printableHeight / lineHeight : 0;
    // A value of -1 asks for a computed one, which is stored and so kept by later setups. A page
    // of 60 lines gets 3 at the top and 2 at the bottom, leaving 55 usable.
    if (topMarginLines == -1) topMarginLines = static_cast<int>(pageLines * 0.05 + 0.5);
    if (bottomMarginLines == -1) bottomMarginLines = static_cast<int>(pageLines * 0.04 + 0.5);
    usableLines = pageLines - topMarginLines - bottomMarginLines;
    if (linesPerPage == -1) linesPerPage = usableLines - headerLines - footerLines;
    if (documentLines == -1) {
        pageCount = -1;
        return;
    }
    const int perPage = std::max(linesPerPage, 1);  // a page holds at least a line
    pageCount = (documentLines + perPage - 1) / perPage;
    const int lastPageLines = documentLines - std::max(pageCount - 1, 0) * perPage;
    // The closing lines must fit under the last text: 120 lines at 50 per page make 3 pages with
    // 20 on the last, and 31 closing lines then need a fourth.
    if (lastPageLines + closingLines > perPage) ++pageCount;
}

QPoint CPrint::TextPosition(int line, double column, int length, double pitch) const {
    auto it = fonts.find(pitch);
    if (it == fonts.end()) return {};
    const PrintFontRec& rec = it->second;
    // Column -1 centres the text and -2 sets it flush right. For 11 characters in a line of 80 the
    // column is 34.5, which at 30 dots each is 1035 dots from leftOffset.
    if (column == -1) column = (rec.charsPerLine - length) / 2.0;  // a half column stays
    else if (column == -2) column = rec.charsPerLine - length;
    return QPoint(static_cast<int>(leftOffset + column * rec.avgCharWidth), lineHeight * (topMarginLines + line));
}

void CPrint::PrintText(int line, double column, const QString& text, double pitch, int style, QPainter& dc) {
    auto it = fonts.find(pitch);
    if (it == fonts.end()) return;
    const PrintFontRec& rec = it->second;
    const QPoint at = TextPosition(line, column, static_cast<int>(text.size()), pitch);
    // Fonts are built on first use and kept by pitch and style. The draft bit is left out of the
    // key because it does not change the font; SetupPrinter empties the store, since sizes may
    // differ afterwards.
    auto& font = realised_[{pitch, style & ~PRINT_DRAFT}];
    if (!font) {
        plat::FixedFontSpec spec{rec.height, rec.avgCharWidth, bool(style & PRINT_BOLD), bool(style & PRINT_ITALIC),
                                 bool(style & PRINT_UNDERLINE), bool(style & PRINT_STRIKEOUT)};
        font = std::make_shared<plat::FixedFont>(spec, dc.device());
    }
    font->draw(dc, at.x(), at.y(), text);
}

void CPrint::PrintSeparator(int line, double column, int count, double pitch, QPainter& dc, bool doubleLine) {
    PrintText(line, column, QString(std::max(count, 0), QLatin1Char(doubleLine ? '=' : '-')), pitch, 0, dc);
}

int CPrint::PrintImage(int line, PrintImageBox& box, QPainter& dc) {
    // Must be set before LayoutImage, which places the rectangle relative to it.
    box.top = (line + topMarginLines) * lineHeight;
    int lines = LayoutImage(box);
    if (lines > 0 && box.rect.width() > 0 && box.rect.height() > 0) {
        dc.save();
        // Unsmoothed scaling repeats pixels instead of blending them, in keeping with the whole
        // multiples LayoutImage prefers.
        dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
        dc.drawImage(box.rect, box.picture);
        dc.restore();
    }
    return lines;
}

int CPrint::LayoutImage(PrintImageBox& box) const {
    const QImage& pic = box.picture;
    if (pic.isNull() || pic.width() <= 0 || pic.height() <= 0) return 0;
    const PrintFontRec* cur = current();
    const int textWidth = box.widthChars * (cur ? cur->avgCharWidth : 0);
    const int wanted = static_cast<int>(box.widthCm / 2.54 * dpiX);
    // Rounded down to a multiple of the picture's width, so that each pixel gets equally many
    // dots: 600 dots for a 250-pixel picture become 500. If the wanted width is below the
    // picture's own, the text width is used.
    int width = wanted < pic.width() ? textWidth : wanted - wanted % pic.width();
    const int margin = static_cast<int>(width * box.marginPct / 100.0 + 0.5);
    int left = static_cast<int>((textWidth - width) * 0.5 + 0.5) + leftOffset;
    if (left < margin) {
        // Takes the same amount off both sides, so the centre stays: with left at 20 and a margin
        // of 50, the picture loses 60 dots and starts at 50.
        width -= 2 * (margin - left);
        left = margin;
    }
    width = std::max(width, 0);
    int height = static_cast<int>(pic.height() * static_cast<double>(width) / pic.width() + 0.5);
    // The height so far is in horizontal dots; at 600 by 300 dpi, 300 of them become 150.
    if (dpiX != dpiY && dpiX > 0) height = static_cast<int>(height * static_cast<double>(dpiY) / dpiX + 0.5);
    const int lh = std::max(lineHeight, 1);
    int lines = static_cast<int>((2.0 * margin + height) / lh + 0.5);
    // Keeps at least one line more than the picture's rounded height: 95 dots at 50 per line,
    // without margin, take 3 lines instead of 2. The picture is then centred in them.
    lines = std::max(lines, static_cast<int>(static_cast<double>(height) / lh + 0.5) + 1);
    box.rect = QRect(left, box.top + (lines * lh - height) / 2, width, height);
    return lines;
}

double CPrint::GetLineWidthInches() const {
    const PrintFontRec* cur = current();
    if (!cur || dpiX <= 0) return 0;
    // Uses the width the font really got, not the wanted one: 80 characters of 30 dots at 300 dpi
    // are 8 inches.
    return charsPerLine * static_cast<double>(cur->avgCharWidth) / dpiX;
}

double PitchForLineLength(int charsPerLine) {
    // Tested from the longest down, so the first match decides: 80 characters give 10, 96 give 12,
    // 120 give 15 and 132 give 17.
    if (charsPerLine >= 137) return 20;
    if (charsPerLine >= 121) return 17;
    if (charsPerLine >= 97) return 15;
    if (charsPerLine >= 81) return 12;
    return 10;
}
