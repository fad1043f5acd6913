#pragma once

#include "support/colour.h"

#include <QLabel>

namespace dyx::ui {

/// A text in a colour on a background of its own. The text is shown as it is: an "&" in it
/// is no hot key. A text a little wider than its place is narrowed to fit, rather than cut.
class ColourLabel : public QLabel {
public:
    ColourLabel(const QString& text, Colour textColour, Colour background, Qt::Alignment alignment,
                QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();
    bool fitting_ = false;
};

} // namespace dyx::ui
