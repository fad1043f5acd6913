/*
 * Routes unmodified F1 in any widget to a help callback through one application-wide event filter;
 * installing again removes and deletes the previous filter, so only the latest callback answers.
 */
#include "ui/f1_help.h"

#include <QApplication>
#include <QKeyEvent>

namespace dyx::ui {

namespace {

class F1Filter : public QObject {
public:
    explicit F1Filter(std::function<void()> help) : QObject(qApp), help_(std::move(help)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier && watched->isWidgetType()) {
                // The ShortcutOverride is claimed as well, so no F1 shortcut takes the key, but
                // only the KeyPress calls help, once per press.
                if (event->type() == QEvent::KeyPress && help_)
                    help_();
                event->accept();
                return true;
            }
        }
        return false;
    }

private:
    std::function<void()> help_;
};

F1Filter* current = nullptr;

} // namespace

void installF1Help(std::function<void()> help) {
    if (current) {
        qApp->removeEventFilter(current);
        delete current;
    }
    current = new F1Filter(std::move(help));
    qApp->installEventFilter(current);
}

} // namespace dyx::ui
