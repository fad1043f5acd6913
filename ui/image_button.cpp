/*
 * Draws and sizes the dialogs' image button: a bitmap chosen by state beside a caption whose "&"
 * marks the hot key, over a background and text colour that the colour callbacks or system
 * defaults give at each paint. setBitmap keeps the resource name and loaded pixmap per slot;
 * bitmapFor picks one from buttonState, and contentSize measures the largest bitmap plus the
 * caption for both size hints. Enter and leave events track the pointer, and each setter asks for
 * a repaint and, where the size may change, a new geometry.
 */
#include "ui/image_button.h"

#include "ui/bitmaps.h"
#include "ui/units.h"

#include <QEnterEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>

namespace dyx::ui {

namespace {

constexpr int kMargin = 4;  // between the frame and the face's content
constexpr int kSpacing = 4; // between the bitmap and the caption
constexpr int kPadding = 6; // extra room left and right of the content in the size hint

// An unset callback falls back to the system's choice for the same state.
ButtonPaint callOr(const ButtonColourCallback& callback, const ButtonState& state,
                   ButtonPaint (*fallback)(const ButtonState&)) {
    return callback ? callback(state) : fallback(state);
}

ButtonPaint systemText(const ButtonState& state) {
    return buttonTextColour(state);
}

} // namespace

// Example: "A&&&B" gives "A&B": the pair yields one "&", the third is a lone marker and is
// dropped, as is a trailing "&".
QString captionWithoutHotKey(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&') {
            // "&&" stands for one "&"; a lone "&" only marks the hot key.
            if (i + 1 < caption.size() && caption[i + 1] == u'&') {
                out += u'&';
                ++i;
            }
            continue;
        }
        out += caption[i];
    }
    return out;
}

ImageButton::ImageButton(const QString& caption, QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCaption(caption);
    const QString plain = captionWithoutHotKey(caption).trimmed();
    // The object name is the plain caption, so "&Sair" is named "Sair"; a caption that is blank
    // once trimmed gets the fixed name.
    setObjectName(plain.isEmpty() ? QStringLiteral("imageButton") : plain);
}

ImageButton::ImageButton(const QString& caption, const QStringList& bitmaps, const QString& toolTip,
                         const ButtonColours& colours, QWidget* parent)
    : ImageButton(caption, parent) {
    setBitmaps(bitmaps);
    setToolTipText(toolTip);
    setColours(colours);
}

void ImageButton::setCaption(const QString& caption) {
    setText(caption); // QAbstractButton takes the "&" hot key as its shortcut
    setAccessibleName(captionWithoutHotKey(caption));
    updateGeometry();
    update();
}

void ImageButton::setBitmaps(const QStringList& names) {
    // All four slots are set every time, so a shorter list clears the slots past its end and names
    // beyond the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        setBitmap(static_cast<Slot>(i), i < names.size() ? names[i] : QString());
}

void ImageButton::setBitmap(Slot slot, const QString& name) {
    const auto i = static_cast<std::size_t>(slot);
    names_[i] = name;
    pixmaps_[i] = bitmapResource(name);
    // A new bitmap may change the content size, hence updateGeometry before the repaint.
    updateGeometry();
    update();
}

QString ImageButton::bitmapName(Slot slot) const {
    return names_[static_cast<std::size_t>(slot)];
}

QPixmap ImageButton::bitmapFor(const ButtonState& state) const {
    const QPixmap& normal = pixmaps_[static_cast<std::size_t>(Slot::Normal)];
    auto slotOr = [&](Slot slot) -> QPixmap {
        const QPixmap& own = pixmaps_[static_cast<std::size_t>(slot)];
        return own.isNull() ? normal : own;
    };
    if (!state.enabled) {
        const QPixmap& own = pixmaps_[static_cast<std::size_t>(Slot::Disabled)];
        // A disabled bitmap of its own wins; with neither it nor a normal bitmap, the null one
        // comes back and no bitmap is drawn.
        if (!own.isNull() || normal.isNull())
            return own;
        QStyleOption option;
        option.initFrom(this);
        // Otherwise the style derives a greyed picture from the normal bitmap.
        return style()->generatedIconPixmap(QIcon::Disabled, normal, &option);
    }
    // Pressed outranks pointer-over, and each falls back to the normal bitmap when its slot is
    // empty.
    if (state.pressed)
        return slotOr(Slot::Pressed);
    if (state.pointerOver)
        return slotOr(Slot::PointerOver);
    return normal;
}

void ImageButton::setToolTipText(const QString& text) {
    QString tip = text;
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setToolTip(tip);
}

void ImageButton::setColours(const ButtonColours& colours) {
    colours_ = colours;
    update();
}

void ImageButton::setBoxed(bool boxed) {
    boxed_ = boxed;
    update();
}

ButtonState ImageButton::buttonState() const {
    return ButtonState{pointerOver_ && isEnabled(), isDown(), isEnabled()};
}

QSize ImageButton::contentSize() const {
    QSize bitmap;
    for (const QPixmap& pixmap : pixmaps_)
        if (!pixmap.isNull())
            bitmap = bitmap.expandedTo(pixmap.deviceIndependentSize().toSize());
    const QSize caption =
        text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, text());
    // The spacing counts only when both a bitmap and a caption are present.
    const int gap = (!bitmap.isEmpty() && !caption.isEmpty()) ? kSpacing : 0;
    // Example: a 16x16 bitmap and a 50x13 caption give 70x16; sizeHint then adds 2*(4+6) and 2*4
    // for 90x24.
    return {bitmap.width() + gap + caption.width(), std::max(bitmap.height(), caption.height())};
}

QSize ImageButton::sizeHint() const {
    const QSize content = contentSize();
    return {content.width() + 2 * (kMargin + kPadding), content.height() + 2 * kMargin};
}

QSize ImageButton::minimumSizeHint() const {
    const QSize content = contentSize();
    // At most 16 pixels of content width are kept, so a layout may shrink the button until the
    // caption is clipped; the 70-wide example gives 24.
    return {std::min(content.width(), 16) + 2 * kMargin, content.height() + 2 * kMargin};
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ButtonState state = buttonState();
    const QRect face = rect();

    const ButtonPaint background = callOr(colours_.background, state, buttonBackground);
    if (const auto* pair = std::get_if<ColourPair>(&background)) {
        // Pixel centres of the top and bottom rows take the two colours exactly.
        QLinearGradient shade(QPointF(0, 0.5), QPointF(0, face.height() - 0.5));
        shade.setColorAt(0, toQColor(pair->first));
        shade.setColorAt(1, toQColor(pair->second));
        painter.fillRect(face, shade);
    } else {
        painter.fillRect(face, toQColor(std::get<Colour>(background)));
    }

    const QColor textColour = toQColor(firstColour(callOr(colours_.text, state, systemText)));

    if (boxed_) {
        // The frame line is lighter on a disabled button; the -1 keeps the right and bottom edges
        // on the last pixel column and row.
        painter.setPen(state.enabled ? QColor(100, 100, 100) : QColor(160, 160, 160));
        painter.drawRect(face.adjusted(0, 0, -1, -1));
    }

    // The content sinks by a pixel while the button is held down.
    const QRect inner = face.adjusted(kMargin, kMargin, -kMargin, -kMargin)
                            .translated(state.pressed ? QPoint(1, 1) : QPoint());
    QPixmap bitmap = bitmapFor(state);
    QSize bitmapSize = bitmap.isNull() ? QSize() : bitmap.deviceIndependentSize().toSize();
    // Only a bitmap larger than the whole face shrinks, keeping its aspect: a 32x32 bitmap in a
    // 40x20 face is drawn 20x20.
    if (bitmapSize.height() > face.height() || bitmapSize.width() > face.width()) {
        bitmapSize.scale(face.size(), Qt::KeepAspectRatio);
    }
    const QSize captionSize =
        text().isEmpty() ? QSize() : fontMetrics().size(Qt::TextShowMnemonic | Qt::TextSingleLine, text());
    const int gap = (!bitmapSize.isEmpty() && !captionSize.isEmpty()) ? kSpacing : 0;
    const int total = bitmapSize.width() + gap + captionSize.width();
    // Content is centred in the inner rect; when it is wider than that, it starts at the left edge
    // and the caption is clipped on the right.
    int x = inner.left() + std::max(0, (inner.width() - total) / 2);
    if (!bitmapSize.isEmpty()) {
        const QRect target(
            QPoint(x, face.top() + (face.height() - bitmapSize.height()) / 2 + (state.pressed ? 1 : 0)),
            bitmapSize);
        painter.drawPixmap(target, bitmap);
        x += bitmapSize.width() + gap;
    }
    if (!captionSize.isEmpty()) {
        painter.setPen(textColour);
        // The caption gets whatever width is left up to the inner rect's right edge.
        const QRect textRect(x, inner.top(), std::max(0, inner.right() + 1 - x), inner.height());
        painter.drawText(
            textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextSingleLine, text());
    }

    if (hasFocus()) {
        QPen dotted(textColour, 1, Qt::DotLine);
        painter.setPen(dotted);
        painter.setBrush(Qt::NoBrush);
        // The dotted focus rectangle sits two pixels inside the face, drawn in the text colour.
        painter.drawRect(face.adjusted(2, 2, -3, -3));
    }
}

void ImageButton::enterEvent(QEnterEvent* event) {
    // The flag feeds buttonState, which the next paint reads.
    pointerOver_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
    pointerOver_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent* event) {
    // Enabling changes the colours and bitmap chosen, and a font change alters the caption's drawn
    // size.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    QAbstractButton::changeEvent(event);
}

void ImageButton::keyPressEvent(QKeyEvent* event) {
    // A focused button answers Enter as a Windows button does.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        // A held Enter's repeats click nothing more but are still consumed.
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

} // namespace dyx::ui
