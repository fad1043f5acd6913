#pragma once

// Widget tests drive the program's modal windows from inside their own event loops: a
// zero timer set before the window opens fires once the window's loop runs, and acts on
// the window as a user would.

#include <QApplication>
#include <QString>
#include <QWidget>
#include <functional>

class QDialog;
class QMessageBox;

namespace dyx::test {

/// The visible top-level window of that object name and class, or null.
template <class W = QWidget> W* visibleWindow(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == name)
            if (auto* typed = qobject_cast<W*>(w))
                return typed;
    return nullptr;
}

/// What the catcher does with a window its step left open. Either way the window goes,
/// so that a fault fails the test instead of hanging it.
enum class LeftOpen {
    Close, ///< the step only looks: close it (rejected)
    Fail,  ///< the step was to close it: fail the test, then close it
};

/// Runs `step` once the next modal window's own loop runs.
void whenLoopRuns(std::function<void()> step);

/// Runs `step` on the visible dialog of that object name once its own loop runs; no such
/// dialog fails the test.
void whenShown(const char* window, std::function<void(QDialog*)> step, LeftOpen leftOpen = LeftOpen::Close);

/// The same for the message box that is the active modal window.
void whenBoxShown(std::function<void(QMessageBox*)> step, LeftOpen leftOpen = LeftOpen::Fail);

} // namespace dyx::test
