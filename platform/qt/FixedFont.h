#pragma once
// Fixed-pitch printer fonts as the layout asks for them: a cell height (the
// line height, twice that for double height) and an exact character advance
// in device dots. DejaVu Sans Mono (Latin-2 and Cyrillic) is sized so that
// ascent + descent fill the cell, and a horizontal scale makes each character
// advance exactly the asked width on any device.
#include <QFont>
#include <QString>

class QPainter;
class QPaintDevice;

namespace plat {

struct FixedFontSpec {
    int cellHeight = 0;  // dots
    int advance = 0;     // dots per character
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

class FixedFont {
public:
    FixedFont(const FixedFontSpec& spec, QPaintDevice* device);

    const QFont& font() const { return font_; }
    int ascent() const { return ascent_; }
    int advance() const { return spec_.advance; }
    // Draws text with its cell's top at yTop; character i starts at x + i × advance.
    void draw(QPainter& painter, int x, int yTop, const QString& text) const;

private:
    FixedFontSpec spec_;
    QFont font_;
    int ascent_ = 0;
    qreal scale_ = 1.0;
};

}  // namespace plat
