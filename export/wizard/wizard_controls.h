#pragma once

#include "support/colour.h"
#include "ui/colour_label.h"
#include "ui/units.h"

#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <vector>

class QLineEdit;

// The pieces the wizard's pages are made of, beyond the kit's own controls; in a namespace
// of their own, beside the backup dialog's pieces of the same kind.
namespace dyx::ui::wizard {

constexpr Colour kNavy = NRGB(0, 0, 128);
constexpr Colour kBlue = NRGB(0, 110, 220);
constexpr Colour kSteelBlue = NRGB(0, 100, 200);
constexpr Colour kPaleBlue = NRGB(210, 220, 230);
constexpr Colour kLightGrey = NRGB(240, 240, 240);
constexpr Colour kMidGrey = NRGB(192, 192, 192);
constexpr Colour kDarkRed = NRGB(128, 0, 0);
constexpr Colour kBlack = NRGB(0, 0, 0);

/// A face at a height in pixels. Where the face is missing, the platform's sans serif
/// stands in, narrowed so that the texts keep inside the widths they were laid out for.
QFont wizardFont(const QString& face, int pixels, bool bold);

/// A text in the kit's caption form, as a static text of the old kit shows it: "&&" shows
/// one "&", a lone "&" underlines the character after it. A reader hears it without marks.
class CaptionLabel : public QWidget {
public:
    CaptionLabel(Colour textColour, Colour background, QWidget* parent);

    void setCaption(const QString& caption);
    const QString& caption() const { return caption_; }
    /// The text as it shows on the screen.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor text_, back_;
};

/// A group's frame with its caption in the top line. The group's controls are the page's
/// own, placed over it; the frame only draws.
class GroupFrame : public QWidget {
public:
    GroupFrame(const QString& caption, Colour captionColour, Colour background, QWidget* page);
    const QString& caption() const { return caption_; }
    QColor captionColour() const { return captionColour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QColor captionColour_, back_;
};

/// The coloured bands and box frames of a page, painted beneath its controls. They are
/// decoration only: they take no input and have nothing to say to a reader.
class PageBackdrop : public QWidget {
public:
    explicit PageBackdrop(QWidget* page);

    void band(const QRect& place, Colour background);
    /// A black box: one dark line round the place.
    void blackBox(const QRect& place);

    struct Item {
        QRect place;
        bool frame = false;
        Colour colour = 0;
    };
    const std::vector<Item>& items() const { return items_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Item> items_;
};

/// A check box that answers a click anywhere on its place, as the old kit's check boxes
/// did, not only on its mark and caption.
class WideCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

/// A field whose picture begins with "@K": the first key typed replaces what it held, so
/// the whole text is selected whenever the field gains the focus.
void clearOnFirstKey(QLineEdit* field);

} // namespace dyx::ui::wizard
