/*
 * Sizes one font at construction from measurements on the target device, then draws text character
 * by character so that columns land on exact dots.
 */
#include "platform/qt/FixedFont.h"

#include <QFontMetricsF>
#include <QPainter>

namespace plat {

FixedFont::FixedFont(const FixedFontSpec& spec, QPaintDevice* device) : spec_(spec) {
    font_ = QFont(QStringLiteral("DejaVu Sans Mono"));
    font_.setStyleHint(QFont::TypeWriter, QFont::PreferOutline);
    font_.setFixedPitch(true);
    font_.setKerning(false);
    font_.setHintingPreference(QFont::PreferNoHinting);
    font_.setBold(spec.bold);
    font_.setItalic(spec.italic);
    font_.setUnderline(spec.underline);
    font_.setStrikeOut(spec.strikeOut);
    // A spec without a positive height and advance leaves ascent 0 and scale 1, and draw() then
    // paints nothing.
    if (spec.cellHeight <= 0 || spec.advance <= 0) return;
    // The largest pixel size whose ascent + descent still fit the cell.
    int size = spec.cellHeight;
    for (; size > 1; --size) {
        font_.setPixelSize(size);
        QFontMetricsF m(font_, device);
        if (m.ascent() + m.descent() <= spec.cellHeight) break;
    }
    font_.setPixelSize(size);
    QFontMetricsF m(font_, device);
    ascent_ = static_cast<int>(m.ascent() + 0.5);
    qreal natural = m.horizontalAdvance(QLatin1Char('0'));
    if (natural > 0) scale_ = spec.advance / natural;
}

void FixedFont::draw(QPainter& painter, int x, int yTop, const QString& text) const {
    if (spec_.cellHeight <= 0 || spec_.advance <= 0) return;
    painter.save();
    painter.setFont(font_);
    // drawText() takes a baseline point; moving before scaling keeps x in unscaled dots.
    painter.translate(x, yTop + ascent_);
    painter.scale(scale_, 1.0);
    // Undoes the scale for positions: with advance 12 and natural width 15, scale_ is 0.8 and step
    // 15, so character 2 sits at 30 × 0.8 = 24 dots.
    const qreal step = spec_.advance / scale_;
    for (int i = 0; i < text.size(); ++i)
        painter.drawText(QPointF(i * step, 0), QString(text[i]));
    painter.restore();
}

}  // namespace plat
