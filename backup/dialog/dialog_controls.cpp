#include "backup/dialog/dialog_controls.h"

#include "support/kit.h"
#include "ui/units.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace dyx::ui {

namespace {

// How often, at most, a busy meter lets the window messages run: often enough that the
// dialog answers and repaints without a visible lag, rarely enough to cost the run nothing.
constexpr qint64 kRefreshEveryMs = 40;

// The bar of every meter; its text shows in the meter's background colour where the bar
// lies under it.
constexpr Colour kBarColour = NRGB(0, 0, 128);

} // namespace

namespace {

QFont faceAt(int pixels, bool bold) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// The pages were laid out for the old face, in which the longest caption just fits its
// label of 140 pixels. A face standing in for it is narrowed until that caption fits
// again, so that every label keeps its text.
int fittingStretch() {
    const QString longest = QStringLiteral("Ficheiros a serem copiados :");
    const int room = unitRect(0, 0, 70, 0).width() - 4;
    QFont f = faceAt(12, false);
    for (int stretch = 100; stretch > 50; --stretch) {
        f.setStretch(stretch);
        if (QFontMetrics(f).horizontalAdvance(longest) <= room)
            return stretch;
    }
    return 50;
}

} // namespace

QFont backupFont(int pixels, bool bold) {
    QFont f = faceAt(pixels, bold);
    static const int stretch = fittingStretch();
    if (stretch < 100)
        f.setStretch(stretch);
    return f;
}

PageBackdrop::PageBackdrop(QWidget* page) : QWidget(page) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(page->rect());
    lower();
}

void PageBackdrop::band(const QRect& place, Colour background) {
    items_.push_back({place, false, background});
    update(place);
}

void PageBackdrop::frame(const QRect& place, Box box) {
    // The gray box is an etched frame, the black box a single dark line.
    if (box == Box::Gray)
        frame(place, box, NRGB(128, 128, 128), NRGB(255, 255, 255));
    else
        frame(place, box, NRGB(0, 0, 0), NRGB(0, 0, 0));
}

void PageBackdrop::frame(const QRect& place, Box box, Colour first, Colour second) {
    items_.push_back({place, true, 0, box, first, second});
    update(place);
}

void PageBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    for (const Item& item : items_) {
        const QRect r = item.place;
        if (!item.isFrame) {
            p.fillRect(r, toQColor(item.fill));
            continue;
        }
        p.setBrush(Qt::NoBrush);
        if (item.box == Box::Gray) {
            // First line outside, the second one pixel in and to the right, which gives the
            // frame its cut-in look.
            p.setPen(toQColor(item.second));
            p.drawRect(r.adjusted(1, 1, -1, -1));
            p.setPen(toQColor(item.first));
            p.drawRect(r.adjusted(0, 0, -2, -2));
        } else {
            p.setPen(toQColor(item.first));
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
    }
}

DialogMeter::DialogMeter(Colour textColour, Colour background, QWidget* parent)
    : QProgressBar(parent), text_(toQColor(textColour)), back_(toQColor(background)) {
    // The bar counts in ten-thousandths of its total, which keeps a meter whose total is
    // a byte count (the floppy meter) within what the bar can hold.
    setRange(0, 10000);
    setValue(0);
    setTextVisible(true);
}

int DialogMeter::percent() const {
    if (total_ <= 0)
        return 0;
    return static_cast<int>(std::floor(std::clamp(value_ / total_, 0.0, 1.0) * 100.0 + 1e-9));
}

QString DialogMeter::text() const {
    return QStringLiteral("%1%").arg(percent());
}

void DialogMeter::setTotal(double total) {
    total_ = total;
    shown();
}

void DialogMeter::set(double value) {
    value_ = value;
    shown();
}

void DialogMeter::shown() {
    const int before = this->value();
    const int now = total_ > 0 ? static_cast<int>(std::clamp(value_ / total_, 0.0, 1.0) * 10000.0) : 0;
    setValue(now);
    if (now != before)
        repaint();
    static QElapsedTimer sinceRefresh;
    if (!sinceRefresh.isValid() || sinceRefresh.elapsed() >= kRefreshEveryMs) {
        sinceRefresh.restart();
        SYSREFRESH();
    }
}

void DialogMeter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, back_);
    const QRect inner = r.adjusted(1, 1, -1, -1);
    const int filled = int(std::lround(inner.width() * (double(value()) / maximum())));
    const QRect bar(inner.left(), inner.top(), filled, inner.height());
    p.fillRect(bar, toQColor(kBarColour));
    // A sunken edge, as the kit's meters have.
    p.setPen(QColor(128, 128, 128));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());

    p.setFont(font());
    const QString shownText = text();
    p.setClipRect(inner);
    p.setPen(text_);
    p.drawText(inner, Qt::AlignCenter, shownText);
    p.setClipRect(bar);
    p.setPen(back_);
    p.drawText(inner, Qt::AlignCenter, shownText);
}

void RunLabel::setText(const std::string& text) {
    if (!label_)
        return;
    label_->setText(QString::fromStdString(text));
    label_->repaint();
}

} // namespace dyx::ui
