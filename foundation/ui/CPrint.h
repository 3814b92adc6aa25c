#pragma once
// Text printouts laid out as on a line printer: the page is a grid of lines
// (from lines per inch) and columns (from a number of characters per line),
// and every font is a fixed-pitch font keyed by its pitch in characters per
// inch. The layout is arithmetic over the printer's metrics and a font
// measurer; drawing goes to the target's painter in device dots.
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/qt/PrintTarget.h"

namespace plat {
class FixedFont;
}

struct PrintFontRec {
    double pitch = 0;          // characters per inch this font is made for
    int height = 0;            // cell height in dots
    int width = 0;             // requested average character width in dots
    int family = 0;            // family bits | fixed pitch
    int avgCharWidth = 0;      // what the font realised
    double charsPerLine = 0;   // of the aligned text block
    bool doubleHeight = false;
};

// The average character width a font realises for its description.
using FontMeasurer = std::function<int(const PrintFontRec&)>;

struct PrintImageBox {
    QImage picture;        // no picture: nothing is printed
    double widthCm = 0;
    int marginPct = 0;
    int widthChars = 0;    // width of the text area in characters
    int top = 0;           // set by PrintImage
    QRect rect;            // set by LayoutImage
};

struct CPrintInfo {
    bool direct = false;  // no print dialog
    int minPage = 1;
    int maxPage = 0xFFFF;
    // The printer; opened from the application's printer when null.
    std::unique_ptr<plat::PrintTarget> target;
    // The print dialog; the default shows Qt's for a printer target.
    std::function<bool(CPrintInfo&)> dialog;
};

// Style flags of PrintText.
constexpr int PRINT_BOLD = 1;
constexpr int PRINT_ITALIC = 2;
constexpr int PRINT_UNDERLINE = 4;
constexpr int PRINT_STRIKEOUT = 8;
constexpr int PRINT_DRAFT = 16;

class CPrint {
public:
    CPrint();
    virtual ~CPrint();
    CPrint(const CPrint&);
    CPrint& operator=(const CPrint&);

    // Settings.
    int paperSize = -1;         // -1 keep the printer's; 256 custom (paperLength)
    int paperLength = 0;        // tenths of a millimetre
    int charsPerLine = -1;
    int linesPerPage = -1;      // -1: computed
    std::uint8_t pitchAndFamily = 0x30;
    double currentPitch = -1;
    double wantedCpi = -1;
    bool doubleHeightFonts = false;
    int alignment = -1;         // -2 right, -1 centred, 0 left
    int documentLines = -1;
    int topMarginLines = -1;    // -1: 5 % of the page's lines
    int bottomMarginLines = -1; // -1: 4 %
    double linesPerInch = 6.0;
    double leftMarginPct = 3.0;
    double rightMarginPct = 2.0;
    bool forceMargins = false;
    int headerLines = 0;
    int footerLines = 0;
    int closingLines = 0;

    // Computed by the layout.
    int printableWidth = 0;
    int printableHeight = 0;
    int lineHeight = 0;
    int usableLines = 0;
    int leftOffset = 0;
    int leftIndent = 0;
    int pageCount = 0;
    int dpiX = 0;
    int dpiY = 0;
    std::map<double, PrintFontRec> fonts;

    void SetFontSizes(const std::vector<double>& pitches);
    // A measurer other than the real fonts' (tests).
    void SetMeasurer(FontMeasurer measurer) { measurer_ = std::move(measurer); }

    // Lays the job out on its printer (after the print dialog unless direct);
    // false without a usable printer or when the dialog is cancelled.
    bool PreparePrinting(CPrintInfo& info);
    // Page setup for a printer: paper, margins, fonts, alignment (landscape
    // once when the line does not fit), lines and page count.
    bool SetupPrinter(plat::PrintTarget& target);

    void PrintText(int line, double column, const QString& text, double pitch, int style, QPainter& dc);
    // Where PrintText puts the text's cell: column -1 centres, -2 aligns right.
    QPoint TextPosition(int line, double column, int length, double pitch) const;
    void PrintSeparator(int line, double column, int count, double pitch, QPainter& dc, bool doubleLine);
    // Returns the text lines the picture uses.
    int PrintImage(int line, PrintImageBox& box, QPainter& dc);
    int LayoutImage(PrintImageBox& box) const;
    double GetLineWidthInches() const;

private:
    void ApplyPaperAndMargins(plat::PrintTarget& target);
    void LayoutFonts();
    void AlignLine();
    void LayoutLines();
    const PrintFontRec* current() const;

    FontMeasurer measurer_;
    // Realised fonts of the current layout, by pitch and style.
    std::map<std::pair<double, int>, std::shared_ptr<plat::FixedFont>> realised_;
};

// The pitch whose line holds the characters: 20 from 137 up, 17, 15, 12, 10.
double PitchForLineLength(int charsPerLine);
