#pragma once

#include "ui/button_colours.h"

#include <QAbstractButton>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <array>

namespace dyx::ui {

/// A caption as a reader hears it: "Copia&r" -> "Copiar", "&&" -> "&".
QString captionWithoutHotKey(const QString& caption);

/// The image button of the dialogs: a bitmap beside a caption with an "&" hot key, drawn
/// in colours that its two callbacks choose from the button's state each time it paints.
/// Keyboard: space presses it (and Enter while it has the focus); Alt + the hot key clicks it.
class ImageButton : public QAbstractButton {
    Q_OBJECT

public:
    /// The bitmap slots, in the order the dialogs pass bitmap names.
    enum class Slot { Normal = 0, Pressed = 1, Disabled = 2, PointerOver = 3 };

    explicit ImageButton(const QString& caption = {}, QWidget* parent = nullptr);
    /// `bitmaps`: resource names by slot (normal, pressed, disabled, pointer over); an empty
    /// name leaves that slot to the normal bitmap.
    ImageButton(const QString& caption, const QStringList& bitmaps, const QString& toolTip,
                const ButtonColours& colours, QWidget* parent = nullptr);

    /// Sets the caption; the accessible name follows it, without the "&".
    void setCaption(const QString& caption);

    void setBitmaps(const QStringList& names);
    void setBitmap(Slot slot, const QString& name);
    QString bitmapName(Slot slot) const;
    /// The bitmap the button draws in this state (a disabled button without a bitmap of its
    /// own shows its normal one greyed).
    QPixmap bitmapFor(const ButtonState& state) const;

    /// A tool tip as the dialogs write it; its "\r\n" line breaks become Qt's.
    void setToolTipText(const QString& text);

    /// The colour callbacks: text, background. Unset ones follow the system's scheme.
    void setColours(const ButtonColours& colours);
    const ButtonColours& colours() const { return colours_; }

    /// Without a box the button draws no frame around its face.
    void setBoxed(bool boxed);
    bool isBoxed() const { return boxed_; }

    /// What the colour callbacks are given. The pointer counts only over an enabled button:
    /// a disabled control takes no part in the mouse's doings.
    ButtonState buttonState() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QSize contentSize() const;

    std::array<QString, 4> names_;
    std::array<QPixmap, 4> pixmaps_;
    ButtonColours colours_;
    bool pointerOver_ = false;
    bool boxed_ = true;
};

} // namespace dyx::ui
