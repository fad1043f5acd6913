// The backup run with the real window kit on the offscreen platform: every refresh the
// run asks for goes through Qt's event loop, as it does from the dialog's "Copia&r".
// Prints the run's seconds; the fixed pauses for the user are skipped by a test clock.
//
//   build/release/bench/bench_backup_dialog FOLDER [THREADS]
//
// bench_backup runs it as one of its steps, beside the same backup with a kit that
// does nothing on a refresh.
#include "archive/deflate_jobs.h"
#include "archive/work_pool.h"
#include "backup/backup_run.h"
#include "backup/history.h"
#include "os/drive_map.h"
#include "tests/common/fake_clock.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

using namespace dyx;

namespace {

// A meter and a label that are real widgets on a shown window.
class BarMeter : public Meter {
public:
    explicit BarMeter(QProgressBar* bar) : bar_(bar) {}
    void setTotal(double total) override { bar_->setMaximum(static_cast<int>(total)); }
    void set(double value) override { bar_->setValue(static_cast<int>(value)); }

private:
    QProgressBar* bar_;
};

class TextLabel : public Label {
public:
    explicit TextLabel(QLabel* label) : label_(label) {}
    void setText(const std::string& text) override { label_->setText(QString::fromStdString(text)); }

private:
    QLabel* label_;
};

} // namespace

int main(int argc, char** argv) {
    // As DyxWin does at its start.
    archive::keepPieceBuffersInTheHeap();
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder holding Dbfs> [threads]\n", argv[0]);
        return 2;
    }
    if (argc > 2)
        archive::setZipThreads(static_cast<unsigned>(std::atoi(argv[2])));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ui::QtKit kit;
    installKit(&kit);
    os::DriveMap map;
    map.set('C', "/");
    os::setDrives(map);
    std::filesystem::current_path(argv[1]);
    test::FakeClock pausesSkipped;

    QWidget window;
    QProgressBar bars[3];
    QLabel name;
    for (auto& bar : bars)
        bar.setParent(&window);
    name.setParent(&window);
    window.show();
    BarMeter m1(&bars[0]), m2(&bars[1]), m3(&bars[2]);
    TextLabel label(&name);

    openBackupState("Baks", "DyxWin");
    MAKEZIPLIST("Dbfs", "*.*", true);
    deflateEverything() = true; // a first backup, as the other backup steps are
    const auto start = std::chrono::steady_clock::now();
    RUNBACKUP(kLocal, "C", 6, m1, m2, m3, label);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    installKit(nullptr);
    std::printf("%.3f\n", seconds);
    return LASTBACKUPRESULT() == 1 ? 0 : 1;
}
