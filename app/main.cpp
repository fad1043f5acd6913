#include "app/entry.h"
#include "support/run_clock.h"
#include "ui/display.h"
#include "ui/qt_kit.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    dyx::markProgramStart();
    if (const auto why = dyx::ui::missingDisplay(); !why.empty()) {
        std::fprintf(stderr, "DyxWin: %s\n", why.c_str());
        return 2;
    }
    QApplication app(argc, argv);
    dyx::ui::QtKit kit;
    dyx::installKit(&kit);
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = dyx::runEntry(args);
    dyx::installKit(nullptr);
    return status;
}
