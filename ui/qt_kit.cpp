#include "ui/qt_kit.h"

#include "platform/process.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>

namespace dyx::ui {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

// The program's texts break lines with CR LF; a box shows each pair as one new line.
QString boxText(const std::string& s) { return qs(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

QMessageBox::Icon iconOf(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Stop: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

struct QtKit::Sound {};

QtKit::QtKit() = default;
QtKit::~QtKit() = default;

bool QtKit::messageBox(const BoxRequest& box) {
    QMessageBox mb(iconOf(box.icon), qs(box.caption), boxText(box.text), QMessageBox::NoButton,
                   QApplication::activeWindow());
    mb.setAccessibleName(qs(box.caption));
    mb.setAccessibleDescription(boxText(box.text));
    QPushButton* yes = nullptr;
    QPushButton* no = nullptr;
    if (box.buttons == BoxButtons::YesNo) {
        yes = mb.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
        no = mb.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
        yes->setAccessibleName(QStringLiteral("Sim"));
        no->setAccessibleName(QStringLiteral("Não"));
        mb.setDefaultButton(box.noIsDefault ? no : yes);
        mb.setEscapeButton(no);
    } else {
        yes = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        yes->setAccessibleName(QStringLiteral("OK"));
        mb.setDefaultButton(yes);
        mb.setEscapeButton(yes);
    }
    mb.exec();
    return mb.clickedButton() == yes;
}

void QtKit::aboutBox(const std::string& appText, const std::string& otherText) {
    QMessageBox::about(QApplication::activeWindow(), qs(appText), boxText(otherText));
}

std::string QtKit::chooseFolder(const FolderRequest& request) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), qs(request.caption),
                                             qs(request.initialFolder))
        .toStdString();
}

std::string QtKit::chooseFile(const FileRequest& request) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), qs(request.title), qs(request.initialFolder),
                                        qs(request.filter))
        .toStdString();
}

void QtKit::runWithWaitWindow(const WaitRequest& request, const std::function<void(WaitWindow&)>& action) {
    struct NoWindow : WaitWindow {
        void setText(const std::string&) override {}
    } w;
    action(w);
}

void QtKit::timedMessage(const std::string& text, double seconds) {}

void QtKit::noticeStrip(const NoticeRequest& request, const std::function<void()>& opened) {
    if (opened)
        opened();
}

void QtKit::beep(Beep type) { QApplication::beep(); }

bool QtKit::playWave(const std::string& resource, bool wait) { return false; }

void QtKit::refresh() { QCoreApplication::processEvents(QEventLoop::AllEvents, 50); }

void QtKit::startProcess(const std::string& program, const std::vector<std::string>& args) {
    startDetached(program, args);
}

Rect QtKit::desktopArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return Rect{double(r.top()), double(r.left()), double(r.top() + r.height()), double(r.left() + r.width())};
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
