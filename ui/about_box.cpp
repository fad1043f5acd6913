/*
 * Builds and runs the modal about box from an AboutRequest, placing it at the request's rectangle.
 * Small local helpers make the coloured panels, frames and centred texts, and each names its
 * widget, sets its rectangle and palette, and parents it to the dialog. The widgets are stacked in
 * creation order: outer frame, white panel, title band, raised title, info panel with its frame,
 * the four texts, then the Ok button. The call blocks in the dialog's event loop until it is
 * closed, and the dialog and its children are destroyed on return.
 */
#include "ui/about_box.h"

#include "ui/relief_widgets.h"
#include "ui/units.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <optional>

namespace dyx::ui {

namespace {

// Treats the std::string as UTF-8, as QString::fromStdString does.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// A face at a pixel height; where the old face is missing the platform's sans-serif
// stands in.
QFont face(const char* family, int pixels, bool bold) {
    QFont f{QString::fromLatin1(family)};
    f.setStyleHint(QFont::SansSerif);
    // Pixel sizes rather than points keep the faces in step with the pixel-based layout whatever
    // the screen's DPI.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// darkBlue is the dialog's text colour and most texts use it; lightGrey fills the info panel and
// is the raised title's second colour.
const QColor darkBlue(0, 0, 128);
const QColor lightGrey(240, 240, 240);

// With no background the label leaves autofill off and paints nothing behind itself, so the
// widgets beneath show through; with one it paints its whole rectangle, which is how the text-less
// panels here are drawn.
QLabel* label(QWidget* parent, const char* name, const QRect& r, const QColor& text,
              const std::optional<QColor>& background = std::nullopt) {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(r);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, text);
    if (background) {
        p.setColor(QPalette::Window, *background);
        l->setAutoFillBackground(true);
    }
    l->setPalette(p);
    return l;
}

QLabel* centredText(QWidget* parent, const char* name, const QRect& r, const std::string& text,
                    const QColor& colour, const QFont& font) {
    // No background is passed, so the text stands on whatever panel lies beneath it.
    QLabel* l = label(parent, name, r, colour);
    l->setText(qs(text));
    // Set after the text so the accessible name is the converted string.
    l->setAccessibleName(l->text());
    l->setAlignment(Qt::AlignCenter);
    l->setFont(font);
    // The panel behind shows through: the texts stand on its light grey.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

FramedBox* frame(QWidget* parent, const char* name, const QRect& r, const QColor& outer,
                 const QColor& inner) {
    auto* f = new FramedBox(parent, outer, inner);
    f->setObjectName(QLatin1String(name));
    f->setGeometry(r);
    return f;
}

} // namespace

void runAboutBox(const AboutRequest& request) {
    // A pop-up without caption: the window manager gives it no frame, the boxes drawn
    // inside are its border.
    QDialog dlg(QApplication::activeWindow(), Qt::Dialog | Qt::FramelessWindowHint);
    dlg.setObjectName(QStringLiteral("aboutDialog"));
    dlg.setAccessibleName(qs(request.appName));
    // The base font for every child that sets none; versionText and noticeText reuse it through
    // dlg.font().
    dlg.setFont(face("MS Sans Serif", 12, false));
    QPalette palette = dlg.palette();
    palette.setColor(QPalette::WindowText, darkBlue);
    palette.setColor(QPalette::Window, QColor(232, 236, 240));
    dlg.setPalette(palette);
    // Autofill paints the Window colour, which shows only where no panel covers the dialog.
    dlg.setAutoFillBackground(true);
    const Rect& r = request.rect;
    // Left and top are floored while the sizes are rounded: left 10.6 and width 300.5 give x 10
    // and width 301, since std::round rounds halves away from zero.
    dlg.setGeometry(int(std::floor(r.left)), int(std::floor(r.top)), int(std::round(r.width())),
                    int(std::round(r.height())));

    // Made in drawing order: each control lies over those made before it.
    frame(&dlg, "outerFrame", unitRect(1, 1, 143, 119), QColor(0, 110, 220), QColor(150, 200, 255));
    // One unit inside the outer frame on every side, so the frame's edge stays visible around it.
    label(&dlg, "whitePanel", unitRect(2, 2, 141, 117), darkBlue, QColor(253, 253, 253));
    label(&dlg, "titlePanel", unitRect(4, 4, 137, 13), darkBlue, QColor(210, 220, 230));
    // Same rectangle as the title panel; made after it, so the frame is drawn over the panel's
    // fill.
    frame(&dlg, "titleFrame", unitRect(4, 4, 137, 13), QColor(0, 110, 220), QColor(0, 128, 255));
    auto* title =
        new RaisedText(&dlg, qs(request.appName), QColor(0, 0, 112), lightGrey, QColor(160, 160, 160));
    title->setObjectName(QStringLiteral("appTitle"));
    // Shorter than the title band, so the band's lower edge stays visible below the raised name.
    title->setGeometry(unitRect(4, 4, 137, 11));
    title->setFont(face("Arial", 22, true));

    label(&dlg, "infoPanel", unitRect(20, 4, 137, 39), Qt::black, lightGrey);
    // The kit's own lines of a grey box: the button shadow and the highlight.
    frame(&dlg, "infoFrame", unitRect(20, 4, 137, 39), QColor(128, 128, 128), QColor(255, 255, 255));
    centredText(&dlg, "descriptionText", unitRect(23, 7, 130, 10), request.description, darkBlue,
                face("MS Sans Serif", 12, true));
    centredText(&dlg, "versionText", unitRect(32, 7, 130, 8), request.version, darkBlue, dlg.font());
    centredText(&dlg, "dateText", unitRect(41, 7, 130, 8), request.date, darkBlue, face("Arial", 10, false));
    // The notice alone is dark green rather than dark blue.
    centredText(&dlg, "noticeText", unitRect(49, 7, 130, 8), request.notice, QColor(0, 96, 0), dlg.font());

    auto* ok = new QPushButton(QStringLiteral("Ok"), &dlg);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setAccessibleName(ok->text());
    ok->setGeometry(unitRect(104, 62, 16, 10));
    ok->setFont(face("Arial", 10, false));
    // Default makes Enter press Ok; giving it the focus before exec means it holds the focus when
    // the dialog appears.
    ok->setDefault(true);
    ok->setFocus();
    // accept ends exec; Escape ends it too through QDialog's reject, and the result is not read
    // either way.
    QObject::connect(ok, &QAbstractButton::clicked, &dlg, &QDialog::accept);

    dlg.exec();
}

} // namespace dyx::ui
