#pragma once

#include "backup/backup_state.h"
#include "support/colour.h"
#include "ui/colour_label.h"
#include "ui/units.h"

#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QWidget>
#include <vector>

namespace dyx::ui {

// The pieces the backup dialog's pages are made of, beyond the kit's plain labels,
// combo boxes and buttons. They need no signals of their own (and stay out of moc,
// which cannot read the run interfaces' standard headers).

/// The dialog's faces: "MS Sans Serif" at a character height in pixels; where the old
/// face is missing the platform's sans-serif stands in, narrowed so that the captions keep
/// inside the widths they were laid out for.
QFont backupFont(int pixels, bool bold);

/// The coloured bands and box frames of a page, painted beneath its controls. They are
/// decoration only: they take no input and have nothing to say to a reader.
class PageBackdrop : public QWidget {
public:
    enum class Box { Gray, Black };

    explicit PageBackdrop(QWidget* page);

    /// A band filled with a colour (a label without text).
    void band(const QRect& place, Colour background);
    /// A box frame drawn in its two line colours; none given: the style's own.
    void frame(const QRect& place, Box box);
    void frame(const QRect& place, Box box, Colour first, Colour second);

    struct Item {
        QRect place;
        bool isFrame = false;
        Colour fill = 0;
        Box box = Box::Gray;
        Colour first = 0, second = 0;
    };
    const std::vector<Item>& items() const { return items_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Item> items_;
};

/// A progress meter: its value against its total, shown as a whole percentage on a bar.
///
/// A run sets a meter many times within one large file, and it lets the window messages
/// run only between files; so the meter repaints itself whenever what it shows changes
/// and, now and then, lets pending messages run, which keeps the dialog painted and
/// answering while a long table is packed.
class DialogMeter : public QProgressBar, public Meter {
public:
    DialogMeter(Colour textColour, Colour background, QWidget* parent);

    void setTotal(double total) override;
    void set(double value) override;

    double total() const { return total_; }
    double current() const { return value_; }
    /// The whole percentage it shows (0 without a total).
    int percent() const;
    QString text() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void shown();

    double total_ = 100; ///< the dialog's meters start with a total of 100
    double value_ = 0;
    QColor text_, back_;
};

/// The current-file label as a run sees it: setting its text repaints it at once.
class RunLabel : public Label {
public:
    explicit RunLabel(QLabel* label) : label_(label) {}
    void setText(const std::string& text) override;

private:
    QPointer<QLabel> label_;
};

} // namespace dyx::ui
