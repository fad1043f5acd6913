#include "ui/qt_kit.h"

#include "os/process.h"
#include "ui/about_box.h"
#include "ui/button_colours.h"
#include "ui/error_dialog.h"
#include "ui/image_button.h"
#include "ui/net_control_dialog.h"
#include "ui/sound_canberra.h"
#include "ui/units.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <qdrawutil.h>

namespace dyx::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The program's texts break lines with CR LF; a box shows each pair as one new line.
QString boxText(const std::string& s) {
    return qs(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QMessageBox::Icon iconOf(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Rectangles may carry a half pixel (a centred window of odd size on an even screen).
// We drop it toward the top left, as the screen's integer coordinates always did; both
// edges move together, so the size stays the one asked for.
QRect pixelRect(const Rect& r) {
    const int left = int(std::floor(r.left));
    const int top = int(std::floor(r.top));
    return QRect(left, top, int(std::floor(r.right)) - left, int(std::floor(r.bottom)) - top);
}

// The program's dialog font, a sans-serif at a pixel height; where the old face is
// missing the platform's sans-serif stands in.
QFont kitFont(int pixels, bool bold) {
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

void colour(QWidget* w, const QColor& text, const QColor& background) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Window, background);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

const QColor panelGrey(224, 223, 215);

// The kit's windows. Framed ones have no caption, and we draw their dialog frame
// ourselves, as a frameless top-level window gets none from the window manager; controls
// lie over the frame where their positions reach it. The others carry a caption without
// close or help buttons.
class KitDialog : public QDialog {
public:
    KitDialog(QWidget* parent, bool framed)
        : QDialog(parent, framed ? Qt::Dialog | Qt::FramelessWindowHint
                                 : Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          framed_(framed) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        if (framed_) {
            QPainter p(this);
            qDrawWinPanel(&p, rect(), palette(), false);
        }
    }

private:
    bool framed_;
};

// The wait window belongs to the running action: the user cannot close it, neither with
// Escape nor from the window menu, or the work would go on without its notice.
class WaitDialog final : public KitDialog, public WaitWindow {
public:
    WaitDialog(QWidget* parent, bool framed) : KitDialog(parent, framed) {}

    QLabel* message = nullptr;
    bool captioned = false;

    void setText(const std::string& text) override {
        message->setText(boxText(text));
        message->setAccessibleName(message->text());
        if (!captioned)
            setAccessibleName(message->text());
        message->repaint();
    }
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }
};

void buildWaitBand(WaitDialog& w, const WaitRequest& request) {
    w.setGeometry(pixelRect(request.rect));
    w.setFont(kitFont(12, true));
    colour(&w, Qt::black, QColor(190, 195, 175));

    auto* band = new QFrame(&w);
    band->setObjectName(QStringLiteral("waitBand"));
    band->setGeometry(unitRect(1, 1, 140, 13));
    colour(band, Qt::black, QColor(0, 110, 220));

    auto* panel = new QFrame(&w);
    panel->setObjectName(QStringLiteral("waitPanel"));
    panel->setGeometry(unitRect(2, 2, 138, 11));
    colour(panel, Qt::black, panelGrey);

    w.message = new QLabel(&w);
    w.message->setGeometry(unitRect(4, 2, 138, 8));
    w.message->setAlignment(Qt::AlignCenter);
    colour(w.message, QColor(0, 0, 128), panelGrey);
}

void buildCaptionedWait(WaitDialog& w, const WaitRequest& request, const QRect& desktop) {
    w.captioned = true;
    w.setWindowTitle(qs(request.caption));
    w.setAccessibleName(w.windowTitle());
    // Laid out in character cells of the dialog font: five rows, and as many columns as
    // the longer of text and caption plus four, so the text stands centred with room. The
    // rows measure the whole window, its title bar too, which Qt puts outside our client.
    const QFontMetrics metrics(w.font());
    const int cellWidth = metrics.averageCharWidth();
    const int cellHeight = metrics.height();
    const int columns = int(std::max(qs(request.text).size(), qs(request.caption).size())) + 4;
    const int rows = 5;
    const int titleBar = w.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &w);
    // Never less than the text's row with a row free above and below.
    QRect client(0, 0, columns * cellWidth, std::max(rows * cellHeight - titleBar, 3 * cellHeight));
    client.moveCenter(desktop.center());
    w.setGeometry(client);

    w.message = new QLabel(&w);
    w.message->setGeometry(cellWidth, cellHeight, (columns - 2) * cellWidth, cellHeight);
    w.message->setAlignment(Qt::AlignCenter);
}

// MSGWAIT's window: gone after its time, or at once on a key or a click.
class TimedDialog final : public KitDialog {
public:
    explicit TimedDialog(QWidget* parent) : KitDialog(parent, true) {}

protected:
    void keyPressEvent(QKeyEvent*) override { accept(); }
    void mousePressEvent(QMouseEvent*) override { accept(); }
};

// Qt's own file dialog, in our language and with the caller's title and instruction.
// Embedded in a dialog of ours so the instruction can stand above the folder tree.
std::string runFileDialog(QFileDialog* files, QDialog& box, const std::string& caption,
                          const std::string& instruction) {
    box.setWindowTitle(qs(caption));
    box.setAccessibleName(box.windowTitle());
    auto* layout = new QVBoxLayout(&box);
    auto* note = new QLabel(qs(instruction), &box);
    note->setObjectName(QStringLiteral("instruction"));
    note->setAccessibleName(note->text());
    note->setWordWrap(true);
    note->setVisible(!instruction.empty());
    layout->addWidget(note);

    files->setWindowFlags(Qt::Widget);
    files->setLabelText(QFileDialog::LookIn, QStringLiteral("Procurar em:"));
    files->setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    layout->addWidget(files);
    QObject::connect(files, &QDialog::accepted, &box, &QDialog::accept);
    QObject::connect(files, &QDialog::rejected, &box, &QDialog::reject);
    if (box.exec() != QDialog::Accepted)
        return {};
    const QStringList chosen = files->selectedFiles();
    return chosen.isEmpty() ? std::string() : chosen.first().toStdString();
}

QFileDialog* newFileDialog(QDialog& box, const std::string& initialFolder) {
    // Qt's own dialog rather than the desktop's: only it lets us set its labels.
    auto* files = new QFileDialog(&box);
    files->setObjectName(QStringLiteral("fileDialog"));
    files->setOption(QFileDialog::DontUseNativeDialog);
    if (!initialFolder.empty())
        files->setDirectory(qs(initialFolder));
    return files;
}

// The program writes file filters the Windows way, "description | patterns |" pairs with
// patterns split by ";"; Qt wants "description (patterns)". A Windows "*.*" takes every
// name, with a dot or without, and names match without regard to case, as DOS files
// come in upper case and the program asks in mixed case. A filter without "|" is Qt's
// already.
QStringList nameFilters(const std::string& filter) {
    const QString text = qs(filter);
    if (!text.contains(QLatin1Char('|')))
        return {text};
    const QStringList parts = text.split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString pattern = p.trimmed();
            if (pattern.isEmpty())
                continue;
            if (pattern == QStringLiteral("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            QString anyCase;
            for (const QChar c : pattern)
                anyCase += c.isLetter() && c.toLower() != c.toUpper()
                               ? QStringLiteral("[%1%2]").arg(c.toLower(), c.toUpper())
                               : QString(c);
            patterns << anyCase;
        }
        if (!patterns.isEmpty())
            filters << parts[i].trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                           QLatin1Char(')');
    }
    return filters;
}

QPushButton* addButton(QMessageBox& mb, const QString& text, QMessageBox::ButtonRole role, const char* name) {
    QPushButton* b = mb.addButton(text, role);
    b->setObjectName(QLatin1String(name));
    b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    return b;
}

} // namespace

struct QtKit::Sound {
    // A wave copied out of the resources once, to a file the sound system can open; it
    // stays for the kit's life, so later plays start at once.
    struct Extracted {
        std::unique_ptr<QTemporaryFile> file;
        std::chrono::milliseconds length{0};
    };
    std::map<QString, Extracted> waves;
    CanberraSound canberra; // ends first, so no play outlives its file

    const Extracted* extract(const QString& resource) {
        if (const auto it = waves.find(resource); it != waves.end())
            return &it->second;
        QFile source(resource);
        if (!source.open(QIODevice::ReadOnly))
            return nullptr;
        const QByteArray bytes = source.readAll();
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/dyxwin-XXXXXX.wav"));
        if (!file->open() || file->write(bytes) != bytes.size() || !file->flush())
            return nullptr;
        file->close();
        // A wave we cannot measure is not one we would wait long for.
        const auto length = waveLength(bytes).value_or(std::chrono::seconds(5));
        return &(waves[resource] = Extracted{std::move(file), length});
    }
};

QtKit::QtKit() : sound_(std::make_unique<Sound>()) {}
QtKit::~QtKit() = default;

bool QtKit::messageBox(const BoxRequest& box) {
    QMessageBox mb(iconOf(box.icon), qs(box.caption), boxText(box.text), QMessageBox::NoButton,
                   QApplication::activeWindow());
    mb.setObjectName(QStringLiteral("messageBox"));
    mb.setAccessibleName(qs(box.caption));
    mb.setAccessibleDescription(boxText(box.text));
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (box.buttons == BoxButtons::YesNo) {
        yes = addButton(mb, QStringLiteral("&Sim"), QMessageBox::YesRole, "yesButton");
        no = addButton(mb, QStringLiteral("&Não"), QMessageBox::NoRole, "noButton");
        mb.setDefaultButton(box.noIsDefault ? no : yes);
        mb.setEscapeButton(no);
    } else {
        yes = addButton(mb, QStringLiteral("OK"), QMessageBox::AcceptRole, "okButton");
        mb.setDefaultButton(yes);
        mb.setEscapeButton(yes);
    }
    mb.exec();
    return mb.clickedButton() == yes;
}

void QtKit::aboutBox(const std::string& appText, const std::string& otherText) {
    QMessageBox mb(QMessageBox::NoIcon, qs(appText), boxText(otherText), QMessageBox::NoButton,
                   QApplication::activeWindow());
    mb.setObjectName(QStringLiteral("aboutBox"));
    mb.setAccessibleName(qs(appText));
    mb.setAccessibleDescription(boxText(otherText));
    QPushButton* ok = addButton(mb, QStringLiteral("OK"), QMessageBox::AcceptRole, "okButton");
    mb.setDefaultButton(ok);
    mb.setEscapeButton(ok);
    mb.exec();
}

std::string QtKit::chooseFolder(const FolderRequest& request) {
    QDialog box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("folderPicker"));
    QFileDialog* files = newFileDialog(box, request.initialFolder);
    files->setFileMode(QFileDialog::Directory);
    files->setOption(QFileDialog::ShowDirsOnly);
    files->setLabelText(QFileDialog::FileName, QStringLiteral("Pasta:"));
    files->setLabelText(QFileDialog::Accept, QStringLiteral("Escolher"));
    return runFileDialog(files, box, request.caption, request.instruction);
}

std::string QtKit::chooseFile(const FileRequest& request) {
    QDialog box(QApplication::activeWindow());
    box.setObjectName(QStringLiteral("filePicker"));
    QFileDialog* files = newFileDialog(box, request.initialFolder);
    files->setFileMode(QFileDialog::ExistingFile);
    files->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.filter.empty()) {
        files->setNameFilters(nameFilters(request.filter));
        // A "|" list shows its descriptions alone, its patterns stay out of sight.
        files->setOption(QFileDialog::HideNameFilterDetails, request.filter.find('|') != std::string::npos);
    }
    files->setLabelText(QFileDialog::FileName, QStringLiteral("Nome:"));
    files->setLabelText(QFileDialog::FileType, QStringLiteral("Tipo:"));
    files->setLabelText(QFileDialog::Accept, QStringLiteral("Abrir"));
    return runFileDialog(files, box, request.title, "");
}

void QtKit::runWithWaitWindow(const WaitRequest& request, const std::function<void(WaitWindow&)>& action) {
    const bool band = request.caption.empty();
    WaitDialog w(QApplication::activeWindow(), band);
    w.setObjectName(QStringLiteral("waitWindow"));
    if (band)
        buildWaitBand(w, request);
    else
        buildCaptionedWait(w, request, pixelRect(desktopArea()));
    w.message->setObjectName(QStringLiteral("waitText"));
    w.setText(request.text);
    // Modal to the whole program, yet run from here: the action lets messages run when
    // it wants the window painted.
    w.setWindowModality(Qt::ApplicationModal);
    w.show();
    refresh();
    if (action)
        action(w);
    w.hide();
    refresh();
}

void QtKit::timedMessage(const std::string& text, double seconds) {
    TimedDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("timedMessage"));
    dlg.setAccessibleName(boxText(text));
    colour(&dlg, Qt::black, panelGrey);
    auto* label = new QLabel(boxText(text), &dlg);
    label->setObjectName(QStringLiteral("timedText"));
    label->setAccessibleName(label->text());
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(&dlg);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(label);
    dlg.adjustSize();
    QRect r(QPoint(), dlg.size());
    r.moveCenter(pixelRect(desktopArea()).center());
    dlg.setGeometry(r);

    // NaN and negative times close at once; anything beyond a timer's range waits for a key.
    const double ms = std::isnan(seconds) ? 0.0 : std::clamp(seconds * 1000.0, 0.0, double(INT_MAX));
    QTimer::singleShot(int(ms), &dlg, &QDialog::accept);
    dlg.exec();
}

void QtKit::noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) {
    KitDialog strip(QApplication::activeWindow(), true);
    strip.setObjectName(QStringLiteral("noticeStrip"));
    strip.setAccessibleName(boxText(request.text));
    strip.setGeometry(pixelRect(request.rect));
    strip.setFont(kitFont(14, true));
    colour(&strip, Qt::black, panelGrey);

    const QColor yellow(255, 255, 0);
    const QColor darkRed(150, 0, 0);
    const double w = request.widthUnit;

    auto* band = new QFrame(&strip);
    band->setObjectName(QStringLiteral("noticeBand"));
    band->setGeometry(unitRect(2, 2, w, 13));
    band->setFrameStyle(QFrame::Box | QFrame::Plain);
    colour(band, Qt::black, darkRed); // the frame line is drawn in the text colour

    auto* text = new QLabel(boxText(request.text), &strip);
    text->setObjectName(QStringLiteral("noticeText"));
    text->setAccessibleName(text->text());
    text->setGeometry(unitRect(4, 3, w - 2, 9));
    text->setAlignment(Qt::AlignCenter);
    colour(text, yellow, darkRed);

    // Normal and pressed pictures: the warning gives way to the tick as it is pressed.
    const QStringList pictures{QStringLiteral("B16_Warning"), QStringLiteral("B16_OK")};
    auto* ok = new ImageButton(QStringLiteral("O&k"), pictures, QString(), systemButtonColours(), &strip);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(unitRect(1, w + 5, 24, 13));
    ok->setFont(kitFont(12, false));
    QObject::connect(ok, &QAbstractButton::clicked, &strip, &QDialog::accept);

    strip.setWindowModality(Qt::ApplicationModal);
    strip.show();
    refresh();
    if (opened)
        opened();
    // The user may already have pressed Ok while the opening sound played.
    if (strip.isVisible())
        strip.exec();
}

void QtKit::beep(Beep type) {
    const char* event = "bell";
    switch (type) {
    case Beep::Default:
        event = "bell";
        break;
    case Beep::Stop:
        event = "dialog-error";
        break;
    case Beep::Question:
        event = "dialog-question";
        break;
    case Beep::Exclamation:
        event = "dialog-warning";
        break;
    case Beep::Information:
        event = "dialog-information";
        break;
    }
    // A desktop without a sound theme may still have a bell.
    if (!sound_->canberra.playEvent(event))
        QApplication::beep();
}

bool QtKit::playWave(const std::string& resource, bool wait) {
    const QString path = waveResourcePath(resource);
    if (path.isEmpty())
        return false;
    const Sound::Extracted* wave = sound_->extract(path);
    if (!wave)
        return true; // the program has the sound; this machine just cannot play it
    // The limit only guards against a sound system that never reports the end.
    sound_->canberra.playFile(wave->file->fileName().toStdString(), wait,
                              wave->length + std::chrono::seconds(1),
                              [] { QCoreApplication::processEvents(); });
    return true;
}

void QtKit::refresh() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Windows closed with deleteLater go now too, not only when a loop gets back to them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

os::StartResult QtKit::startProcess(const std::string& program, const std::vector<std::string>& args) {
    return os::startProgram(program, args);
}

int QtKit::errorDialog(const ErrorDialogRequest& request) {
    return runErrorDialog(request, desktopArea());
}

bool QtKit::netControlDialog(const NetControlRequest& request) {
    return runNetControlDialog(request);
}

std::vector<std::string> QtKit::windowCaptions() {
    // Qt lists top-level windows in the order they were made; a caption shown by two
    // windows counts once.
    std::vector<std::string> captions;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
        const std::string caption = w->windowTitle().toStdString();
        if (!w->isVisible() || caption.empty())
            continue;
        if (std::find(captions.begin(), captions.end(), caption) == captions.end())
            captions.push_back(caption);
    }
    return captions;
}

void QtKit::aboutDialog(const AboutRequest& request) {
    runAboutBox(request);
}

int QtKit::chooseFromList(const ListChoiceRequest& request) {
    // A title bar with its close button and no help button; closing takes no entry.
    QDialog dlg(QApplication::activeWindow(),
                Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dlg.setObjectName(QStringLiteral("listChoice"));
    dlg.setWindowTitle(qs(request.caption));
    dlg.setAccessibleName(dlg.windowTitle());
    dlg.setFont(kitFont(12, false));
    dlg.setGeometry(pixelRect(request.rect));

    auto* text = new QLabel(boxText(request.text), &dlg);
    text->setObjectName(QStringLiteral("listText"));
    text->setAccessibleName(text->text());
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const UnitRect& t = request.textPlace;
    text->setGeometry(unitRect(t.row, t.col, t.width, t.height));

    auto* list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("choiceList"));
    list->setAccessibleName(dlg.windowTitle());
    for (const auto& item : request.items)
        list->addItem(qs(item));
    const UnitRect& l = request.list;
    list->setGeometry(unitRect(l.row, l.col, l.width, l.height));
    list->setCurrentRow(0);

    const DialogButton& b = request.button;
    auto* button = new QPushButton(qs(b.text), &dlg);
    button->setObjectName(QStringLiteral("okButton"));
    button->setAccessibleName(QString(button->text()).remove(QLatin1Char('&')));
    button->setGeometry(unitRect(b.place.row, b.place.col, b.place.width, b.place.height));
    button->setDefault(b.isDefault);

    int chosen = -1;
    QObject::connect(button, &QAbstractButton::clicked, &dlg, [&] {
        chosen = list->currentRow();
        dlg.accept();
    });
    list->setFocus();
    dlg.exec();
    return chosen;
}

Rect QtKit::desktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return Rect{double(r.top()), double(r.left()), double(r.top() + r.height()),
                double(r.left() + r.width())};
}

std::uint32_t QtKit::buttonFaceColour() {
    const QColor c = QApplication::palette().color(QPalette::Button);
    return static_cast<std::uint32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

double QtKit::displayColours() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int depth = screen ? screen->depth() : 32;
    return std::ldexp(1.0, depth);
}

} // namespace dyx::ui
