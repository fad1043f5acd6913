/*
 * Shows plain text in its own colours and narrows the font's stretch whenever a resize or font
 * change leaves the text wider than the label.
 */
#include "ui/colour_label.h"

#include "ui/units.h"

#include <QEvent>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace dyx::ui {

ColourLabel::ColourLabel(const QString& text, Colour textColour, Colour background, Qt::Alignment alignment,
                         QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setAlignment(alignment);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, toQColor(textColour));
    p.setColor(QPalette::Window, toQColor(background));
    setPalette(p);
    setAccessibleName(text.trimmed());
}

void ColourLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fit();
}

void ColourLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fit();
}

// setFont raises a FontChange that calls fit again; fitting_ stops that nested call.
void ColourLabel::fit() {
    if (fitting_ || text().isEmpty() || width() <= 0)
        return;
    fitting_ = true;
    QFont f = font();
    // Zero stretch means the font's default, treated here as 100.
    const int stretch = f.stretch() > 0 ? f.stretch() : 100;
    const double wide = QFontMetricsF(f).horizontalAdvance(text());
    if (wide > width()) {
        // Stretch 100, width 80 and text 100 pixels wide give floor(100·80/100) = 80; the result
        // never goes below 50.
        f.setStretch(std::max(50, int(std::floor(stretch * width() / wide))));
        setFont(f);
    }
    fitting_ = false;
}

} // namespace dyx::ui
