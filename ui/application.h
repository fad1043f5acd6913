#pragma once

#include <QApplication>

namespace dyx::ui {

/// DyxWin's application object. Every event of every window passes through here: a
/// runtime error that a slot or callback lets out never unwinds through Qt. One that
/// the error handler has already seen (its answer was to go on) ends only the slot; any
/// other failure is handed to the error handler first, which reports it and lets the
/// user end the program or go on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace dyx::ui
