#include "app/copies_warning.h"
#include "app/entry.h"
#include "app/help.h"
#include "app/station_control.h"
#include "app/work_folder.h"
#include "archive/deflate_jobs.h"
#include "backup/dialog/segurancas.h"
#include "errors/error_sys.h"
#include "export/wizard/quadros_pessoal.h"
#include "support/run_clock.h"
#include "tables/rdd.h"
#include "ui/application.h"
#include "ui/display.h"
#include "ui/f1_help.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QIcon>
#include <cstdio>

int main(int argc, char** argv) {
    dyx::markProgramStart();
    // Before any thread: the pieces of the archives it packs and unpacks reuse the heap.
    dyx::archive::keepPieceBuffersInTheHeap();
    // Before anything else: every runtime error from here on reaches the handler.
    dyx::ERRORSYS();
    dyx::rddSetDefault("DBFCDX");
    if (const auto why = dyx::ui::missingDisplay(); !why.empty()) {
        std::fprintf(stderr, "DyxWin: %s\n", why.c_str());
        return 2;
    }
    dyx::ui::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DyxWin"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/DyxWin.png")));
    dyx::ui::QtKit kit;
    dyx::installKit(&kit);
    dyx::ui::installF1Help(dyx::helpForF1);
    // Started from the desktop's menu, in the user's home folder, it finds its working folder.
    dyx::entryJobs().enterWorkFolder = dyx::enterWorkFolderOfThisUser;
    dyx::entryJobs().STARTNETCONTROL = [] { dyx::STARTNETCONTROL(); };
    dyx::entryJobs().SEGURANCAS = [](const std::string& backups, const std::string& data,
                                     const std::string& mask,
                                     bool subfolders) { dyx::SEGURANCAS(backups, data, mask, subfolders); };
    dyx::entryJobs().QUADROSPESSOAL2004 = [] { dyx::QUADROSPESSOAL2004(); };
    dyx::entryJobs().warnAboutCopies = [](const std::string& backups) {
        dyx::warnAboutCopies(backups,
                             dyx::WorkFolderPlaces::ofThisUser().userConfig.parent_path() / "avisos");
    };
    std::vector<std::string> args(argv + 1, argv + argc);
    const int status = dyx::runEntry(args);
    dyx::installKit(nullptr);
    return status;
}
