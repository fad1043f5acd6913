/*
 * Builds and runs the modal station-control dialog: a frameless window at the request's rectangle
 * with a title band, the raised application name, a framed yellow text panel and two image
 * buttons. Each button records its choice in a local flag and accepts the dialog; when exec
 * returns, that flag, which starts true, is the answer. After paints the window queues the
 * request's hook to run outside the painting.
 */
#include "ui/net_control_dialog.h"

#include "support/colour.h"
#include "ui/button_colours.h"
#include "ui/image_button.h"
#include "ui/relief_widgets.h"
#include "ui/units.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <cmath>
#include <qdrawutil.h>

namespace dyx::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Where that face is missing, the style hint lets the platform's sans-serif stand in.
QFont sansSerif(int pixels, bool bold) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// A label painted flat in its own two colours; autofill is needed for the background colour to
// show at all.
QLabel* panel(QWidget* parent, const char* name, const QRect& r, const QColor& text,
              const QColor& background) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(r);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    label->setPalette(p);
    label->setAutoFillBackground(true);
    return label;
}

// A caption-less pop-up with a thin border. After each paint it runs the request's hook
// (the error sound), queued so that the hook never runs inside the painting; paints that
// come while the hook runs do not call it again.
class NetControlDialog final : public QDialog {
public:
    NetControlDialog(QWidget* parent, std::function<void()> painted)
        : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), painted_(std::move(painted)) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        // A one-pixel border in the text colour stands in for the frame a frameless window lacks;
        // the -1 keeps the right and bottom edges inside the widget.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        if (painted_ && !pending_ && !running_) {
            pending_ = true;
            // pending_ lets at most one call wait at a time; the timer is tied to the dialog, so
            // no queued call runs after it is destroyed.
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                running_ = true;
                painted_();
                running_ = false;
            });
        }
    }

private:
    std::function<void()> painted_;
    bool pending_ = false;
    bool running_ = false;
};

} // namespace

bool runNetControlDialog(const NetControlRequest& request) {
    NetControlDialog dlg(QApplication::activeWindow(), request.painted);
    dlg.setObjectName(QStringLiteral("netControlDialog"));
    dlg.setAccessibleName(qs(request.appName));
    dlg.setFont(sansSerif(12, true));
    const Rect& r = request.rect;
    // The corner is floored and the size rounded: left 10.5 and width 99.6 give x 10 and width
    // 100.
    dlg.setGeometry(int(std::floor(r.left)), int(std::floor(r.top)), int(std::round(r.width())),
                    int(std::round(r.height())));

    const ButtonColours colours = systemButtonColours();
    bool retry = true; // closing it by other means counts as a retry
    auto* retryButton = new ImageButton(QStringLiteral("&Tentar novamente"), {QStringLiteral("B16_OK")},
                                        QString(), colours, &dlg);
    retryButton->setObjectName(QStringLiteral("retryButton"));
    // Both buttons share row 61: exit at column 13 on the left, retry at column 60.
    retryButton->setGeometry(unitRect(61, 60, 72, 12));
    retryButton->setFont(sansSerif(12, true));
    QObject::connect(retryButton, &QAbstractButton::clicked, &dlg, [&] {
        retry = true;
        dlg.accept();
    });

    auto* exitButton =
        new ImageButton(QStringLiteral("&Sair"), {QStringLiteral("B16_Exit")}, QString(), colours, &dlg);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setGeometry(unitRect(61, 13, 37, 12));
    exitButton->setFont(sansSerif(12, true));
    QObject::connect(exitButton, &QAbstractButton::clicked, &dlg, [&] {
        retry = false;
        dlg.accept();
    });

    // Later children draw over earlier ones: the blue band, then the pink panel one unit inside
    // it, then the name above both.
    panel(&dlg, "titleBand", unitRect(2, 2, 140, 12), Qt::white, QColor(0, 110, 220));
    panel(&dlg, "titlePanel", unitRect(3, 3, 138, 10), Qt::white, QColor(255, 220, 220));
    auto* title = new RaisedText(&dlg, qs(request.appName), QColor(0, 0, 112), QColor(240, 240, 240),
                                 QColor(160, 160, 160));
    title->setObjectName(QStringLiteral("appTitle"));
    title->setGeometry(unitRect(3, 4, 136, 9));
    title->setFont(sansSerif(16, true));

    const QColor paleYellow(255, 255, 192);
    panel(&dlg, "textPanel", unitRect(18, 2, 140, 39), Qt::black, paleYellow);
    // Made after its yellow panel on the same rectangle, the frame draws over the panel; the text
    // label, made last, lies inside both.
    auto* frame = new FramedBox(&dlg, QColor(0, 110, 220), QColor(150, 200, 255));
    frame->setObjectName(QStringLiteral("textFrame"));
    frame->setGeometry(unitRect(18, 2, 140, 39));
    QLabel* text = panel(&dlg, "netText", unitRect(21, 7, 130, 34), QColor(0, 0, 128), paleYellow);
    // Each CR LF becomes one line break, and the accessible name reads the same text.
    text->setText(qs(request.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    text->setAccessibleName(text->text());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Retry holds the focus at opening, so space or Enter at once retries.
    retryButton->setFocus();
    // exec blocks in its own loop until a button accepts or the dialog is closed; Escape rejects
    // it, which leaves retry true.
    dlg.exec();
    return retry;
}

} // namespace dyx::ui
