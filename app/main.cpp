/*
 * Starts the program. It refuses to run without a display (status 2), then sets up the Qt
 * application and installs the Qt kit and F1 help. It runs the entry with the arguments after the
 * program name and uninstalls the kit before the kit object is destroyed.
 */
#include "app/entry.h"
#include "app/help.h"
#include "support/run_clock.h"
#include "ui/display.h"
#include "ui/f1_help.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv) {
    dyx::markProgramStart();
    if (const auto why = dyx::ui::missingDisplay(); !why.empty()) {
        std::fprintf(stderr, "DyxWin: %s\n", why.c_str());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DyxWin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/DyxWin.png")));
    dyx::ui::QtKit kit;
    dyx::installKit(&kit);
    dyx::ui::installF1Help(dyx::helpForF1);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = dyx::runEntry(args);
    dyx::installKit(nullptr);
    return status;
}
