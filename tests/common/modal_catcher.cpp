/*
 * Schedules test steps with zero-delay single-shot timers, so each step runs once a modal window's
 * nested event loop processes events. The step finds its dialog, either by object name or as the
 * active modal message box, and acts on it. A dialog still visible afterwards is rejected, failing
 * the test first when asked to.
 */
#include "tests/common/modal_catcher.h"

#include <QDialog>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <string>

namespace dyx::test {

namespace {

void closeLeftOpen(QDialog* dlg, LeftOpen leftOpen, const std::string& what) {
    if (!dlg->isVisible())
        return;
    if (leftOpen == LeftOpen::Fail)
        ADD_FAILURE() << what << " stayed open";
    // Rejecting ends the dialog's nested loop, so the code that opened it returns and the test
    // goes on.
    dlg->done(QDialog::Rejected);
}

} // namespace

void whenLoopRuns(std::function<void()> step) {
    // A 0 ms timer fires the next time events are processed, which is inside the modal window's
    // exec loop once that has started.
    QTimer::singleShot(0, qApp, std::move(step));
}

void whenShown(const char* window, std::function<void(QDialog*)> step, LeftOpen leftOpen) {
    const std::string name = window;
    // The name is copied into a std::string because the char pointer need not outlive this call.
    whenLoopRuns([name, step = std::move(step), leftOpen] {
        auto* dlg = visibleWindow<QDialog>(QString::fromStdString(name));
        if (!dlg) {
            ADD_FAILURE() << "no window " << name << " on the screen";
            return;
        }
        step(dlg);
        closeLeftOpen(dlg, leftOpen, "the window " + name);
    });
}

void whenBoxShown(std::function<void(QMessageBox*)> step, LeftOpen leftOpen) {
    whenLoopRuns([step = std::move(step), leftOpen] {
        // qobject_cast yields null when the active modal widget is absent or is not a QMessageBox,
        // and either case fails the test.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box on the screen";
            return;
        }
        step(box);
        closeLeftOpen(box, leftOpen, "the message box");
    });
}

} // namespace dyx::test
