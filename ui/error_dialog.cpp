#include "ui/error_dialog.h"

#include "ui/units.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace dyx::ui {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The program's small logo stands in the top left corner, left of the message, as the
// window kit's own used to.
class ErrorDialog final : public QDialog {
public:
    explicit ErrorDialog(QWidget* parent)
        : QDialog(parent,
                  Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {}

protected:
    void paintEvent(QPaintEvent* e) override {
        QDialog::paintEvent(e);
        const QPixmap logo = QApplication::windowIcon().pixmap(32, 32);
        if (!logo.isNull()) {
            QPainter p(this);
            p.drawPixmap(6, 6, logo);
        }
    }
};

// Gives the label its one line of text, in a smaller font when the line is wider than
// `width` in its own.
void fitOnOneLine(QLabel* label, int width) {
    QFont font = label->font();
    while (label->fontMetrics().horizontalAdvance(label->text()) > width && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    label->adjustSize();
}

} // namespace

int runErrorDialog(const ErrorDialogRequest& request, const Rect& desktop) {
    ErrorDialog dlg(QApplication::activeWindow());
    dlg.setObjectName(QStringLiteral("errorDialog"));
    dlg.setWindowTitle(qs(request.caption));
    dlg.setAccessibleName(dlg.windowTitle());
    dlg.setFixedSize(int(request.width), int(request.height));
    QRect frame(0, 0, int(request.width), int(request.height));
    frame.moveCenter(
        QRect(int(desktop.left), int(desktop.top), int(desktop.width()), int(desktop.height())).center());
    dlg.move(frame.topLeft());

    // Plain text: an "&" in the message is shown as it is, never taken as a hot key.
    auto* message = new QLabel(&dlg);
    message->setObjectName(QStringLiteral("errorMessage"));
    message->setTextFormat(Qt::PlainText);
    message->setText(qs(request.message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    message->setAccessibleName(message->text().trimmed());
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setGeometry(unitRect({3, 22, 126, 22}));

    auto* list = new QListWidget(&dlg);
    list->setObjectName(QStringLiteral("stackList"));
    list->setAccessibleName(QStringLiteral("Lista do Stack:"));
    for (const auto& line : request.stack)
        list->addItem(qs(line));
    if (list->count() > 0)
        list->setCurrentRow(0);
    list->setGeometry(unitRect(request.list));

    auto* stackLabel = new QLabel(QStringLiteral("Lista do &Stack:"), &dlg);
    stackLabel->setObjectName(QStringLiteral("stackLabel"));
    stackLabel->setAccessibleName(QStringLiteral("Lista do Stack:"));
    stackLabel->setBuddy(list);
    stackLabel->move(unitRect({24, 6, 0, 0}).topLeft());
    stackLabel->adjustSize();

    // The note keeps its place and ends before the list's edge: a font wider than the one
    // the dialog was drawn for is made smaller rather than cut.
    auto* logNote = new QLabel(QStringLiteral("Veja o ficheiro ERROR.LOG"), &dlg);
    logNote->setObjectName(QStringLiteral("logNote"));
    logNote->setAccessibleName(logNote->text());
    logNote->move(unitRect({24, 77, 0, 0}).topLeft());
    fitOnOneLine(logNote, list->geometry().right() + 1 - logNote->x());

    // A long message (a file deep in folders) makes the dialog taller rather than lose lines.
    const int moreRows = std::max(0, message->heightForWidth(message->width()) - message->height());
    if (moreRows > 0) {
        const int firstBelow = message->geometry().bottom();
        message->resize(message->width(), message->height() + moreRows);
        for (QWidget* w :
             {static_cast<QWidget*>(list), static_cast<QWidget*>(stackLabel), static_cast<QWidget*>(logNote)})
            if (w->y() >= firstBelow - 4)
                w->move(w->x(), w->y() + moreRows);
        dlg.setFixedSize(dlg.width(), dlg.height() + moreRows);
        frame.setHeight(dlg.height());
        frame.moveCenter(
            QRect(int(desktop.left), int(desktop.top), int(desktop.width()), int(desktop.height())).center());
        dlg.move(frame.topLeft());
    }

    int pressed = -1;
    for (std::size_t i = 0; i < request.buttons.size(); ++i) {
        const DialogButton& b = request.buttons[i];
        auto* button = new QPushButton(qs(b.text), &dlg);
        button->setObjectName(QStringLiteral("errorButton%1").arg(i));
        button->setAccessibleName(qs(b.text).remove(QLatin1Char('&')));
        button->setGeometry(unitRect(b.place).translated(0, moreRows));
        button->setAutoDefault(false);
        button->setDefault(b.isDefault);
        if (b.isDefault)
            button->setFocus();
        QObject::connect(button, &QPushButton::clicked, &dlg, [&dlg, &pressed, i] {
            pressed = int(i);
            dlg.accept();
        });
    }

    dlg.exec();
    return pressed;
}

} // namespace dyx::ui
