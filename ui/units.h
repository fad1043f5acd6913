#pragma once

#include "support/colour.h"
#include "support/kit.h"

#include <QColor>
#include <QRect>
#include <cmath>

namespace dyx::ui {

/// A place given as row, column, width and height in the dialog units of the program's
/// layouts: one unit spans two pixels of the window (halves are dropped).
inline QRect unitRect(double row, double col, double width, double height) {
    const auto px = [](double units) { return int(std::floor(units * 2)); };
    return QRect(px(col), px(row), px(width), px(height));
}
inline QRect unitRect(const UnitRect& u) {
    return unitRect(u.row, u.col, u.width, u.height);
}

/// A Windows colour number as Qt's colour.
inline QColor toQColor(Colour c) {
    return QColor(redOf(c), greenOf(c), blueOf(c));
}

} // namespace dyx::ui
