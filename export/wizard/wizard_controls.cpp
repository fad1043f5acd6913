/*
 * Draws the parts of the wizard's pages that the kit's own controls do not supply. When a face is
 * missing, a substitute font is narrowed to the width the pages were laid out for. A caption label
 * draws hot-key marks, an etched frame draws a group's caption, and a backdrop paints bands and
 * outlines beneath a page's controls. The frame and backdrop pass mouse events through and refuse
 * the focus, so the controls placed over them behave as usual. An event filter makes a line edit
 * select its whole text each time it gains the focus.
 */
#include "export/wizard/wizard_controls.h"

#include "ui/image_button.h"
#include "ui/units.h"

#include <QEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace dyx::ui::wizard {

// The face is used as it is when the font system resolves it to a family containing that name.
// Otherwise, for one of the two listed layout faces, the sample is measured in the substitute and
// the stretch is lowered to fit. For the first face at 10 pixels, the wanted width is 104/12 × 10
// ≈ 86.7. A sample 100 pixels wide gets stretch floor(86.7) = 86; one 200 wide would get 43, which
// is raised to the floor of 50. Any other face keeps the substitute's natural width.
QFont wizardFont(const QString& face, int pixels, bool bold) {
    QFont f(face);
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    if (QFontInfo(f).family().contains(face, Qt::CaseInsensitive)) {
        f.setBold(bold);
        return f;
    }
    // How wide a sample of the dialog's words runs in the faces the pages were laid out
    // with, per pixel of height; the stand-in is narrowed to the same width.
    struct LaidOut {
        const char* face;
        double widthPerPixel;
    };
    static constexpr LaidOut kFaces[] = {{"Arial", 104.0 / 12}, {"MS Sans Serif", 96.0 / 12}};
    static const QString kSample = QStringLiteral("dos Recapitulativos");
    for (const LaidOut& laidOut : kFaces) {
        if (face.compare(QLatin1String(laidOut.face), Qt::CaseInsensitive) != 0)
            continue;
        // The measurement is taken before bold is set, so it compares the regular weight.
        const double standIn = QFontMetricsF(f).horizontalAdvance(kSample);
        const double wanted = laidOut.widthPerPixel * pixels;
        // A substitute that is already narrower than wanted keeps its natural width.
        if (standIn > wanted)
            f.setStretch(std::max(50, int(std::floor(100 * wanted / standIn))));
    }
    f.setBold(bold);
    return f;
}

CaptionLabel::CaptionLabel(Colour textColour, Colour background, QWidget* parent)
    : QWidget(parent), text_(toQColor(textColour)), back_(toQColor(background)) {
    // Marked opaque because paintEvent fills the whole rect with the background before drawing
    // text, so nothing beneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptionLabel::setCaption(const QString& caption) {
    // An unchanged caption returns early, which skips the accessible-name update and the repaint.
    if (caption == caption_)
        return;
    caption_ = caption;
    setAccessibleName(shownText());
    update();
}

QString CaptionLabel::shownText() const {
    return captionWithoutHotKey(caption_);
}

void CaptionLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), back_);
    p.setPen(text_);
    p.setFont(font());
    // TextShowMnemonic turns "&&" into one "&" and underlines the character after a lone "&". The
    // stored caption keeps its marks; shownText gives the text without them.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic | Qt::TextSingleLine, caption_);
}

GroupFrame::GroupFrame(const QString& caption, Colour captionColour, Colour background, QWidget* page)
    : QWidget(page), caption_(caption), captionColour_(toQColor(captionColour)), back_(toQColor(background)) {
    // Passing mouse events through and refusing the focus lets the controls placed over the frame
    // take clicks and keys.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(caption.trimmed());
}

void GroupFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    // The frame's top line runs through the middle of the caption, as a group box's does.
    const int lineY = fm.height() / 2;
    const QRect frame = rect().adjusted(0, lineY, -1, -1);
    // The fill stays one pixel inside the lines so it does not cover them.
    p.fillRect(rect().adjusted(1, lineY + 1, -1, -1), back_);
    // Etched: a dark line with a light one inside it.
    p.setPen(QColor(128, 128, 128));
    // Dark lines fall at x = 0 and width−2, and light lines at x = 1 and width−1 (the same holds
    // vertically), so a light line runs beside the dark one on every side.
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(QColor(255, 255, 255));
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    const int textWidth = fm.horizontalAdvance(caption_);
    // The caption starts 8 pixels in and stops at most 8 pixels short of the right edge. Its
    // background fill breaks the top line behind the text.
    const QRect title(8, 0, std::min(textWidth, width() - 16), fm.height());
    p.fillRect(title, back_);
    p.setPen(captionColour_);
    p.drawText(title, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption_);
}

PageBackdrop::PageBackdrop(QWidget* page) : QWidget(page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The oversized rect covers any page size, and the page clips it to its own area.
    setGeometry(QRect(QPoint(0, 0), QSize(2000, 2000))); // the page's size is known only once shown
    // Lowered beneath every sibling, including controls created before it, so it paints first.
    lower();
}

void PageBackdrop::band(const QRect& place, Colour background) {
    // Items paint in the order they were added, so a later band covers an earlier one where they
    // overlap. update(place) repaints only the new item's area.
    items_.push_back({place, false, background});
    update(place);
}

void PageBackdrop::blackBox(const QRect& place) {
    items_.push_back({place, true, kBlack});
    update(place);
}

void PageBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (const Item& item : items_) {
        if (item.frame) {
            p.setPen(toQColor(item.colour));
            p.setBrush(Qt::NoBrush);
            // Shrunk by one pixel on the right and bottom because a one-pixel pen's rectangle
            // reaches one pixel past its width. This keeps the outline inside the place.
            p.drawRect(item.place.adjusted(0, 0, -1, -1));
        } else {
            p.fillRect(item.place, toQColor(item.colour));
        }
    }
}

namespace {

// Meant only for line edits: the watched object is cast without a check.
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            auto* field = static_cast<QLineEdit*>(watched);
            // After the click that brought the focus has placed the cursor.
            QTimer::singleShot(0, field, [field] { field->selectAll(); });
        }
        // Returning false lets the focus event reach the field. The field places its cursor first,
        // and the zero-delay call then selects all. That call is dropped if the field is destroyed
        // before it runs.
        return false;
    }
};

} // namespace

void clearOnFirstKey(QLineEdit* field) {
    // The filter is parented to the field, so it is deleted along with it.
    field->installEventFilter(new SelectOnFocus(field));
}

} // namespace dyx::ui::wizard
