// The export wizard's firm grid over a large firm table: opening the table, building the
// dialog with its grid, the first paint, scrolling to the end and back, jumps of the scroll
// bar, paging, heading clicks (order switches), and the peak memory of the process against
// the size of the table. Every paint is a full render of the dialog (QWidget::grab), on
// the offscreen platform unless another is asked for.
//
//   bench_firm_grid [FIRMS] [FOLDER]     defaults: 100000, $TMPDIR/dyx-bench-firms
//
// The generated table (with 0.5 % of its firms deleted, as a table in use has) is kept in
// FOLDER and reused by later runs of the same size. The measured run happens in a child
// process, so that its peak resident memory is its own; a second child measures the same
// dialog over a table of ten firms, which gives the memory the grid adds for its rows.
#include "core/runtime_error.h"
#include "export/firm_table.h"
#include "export/wizard/firm_grid.h"
#include "export/wizard/wizard_dialog.h"
#include "export/wizard_state.h"
#include "os/drive_map.h"
#include "tables/rdd.h"
#include "ui/qt_kit.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace dyx;
namespace fs = std::filesystem;

namespace {

using Steady = std::chrono::steady_clock;

double msSince(Steady::time_point start) {
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double peakMiB() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024.0;
}

std::uint64_t mix(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// A firm name as the host writes it, with the accented letters of its code page.
std::string nameOf(std::uint32_t n) {
    static const char* const first[] = {"Constru\x87\x94"
                                        "es",
                                        "Transportes",
                                        "Padaria",
                                        "Farm\xA0"
                                        "cia",
                                        "M\xA0rmores",
                                        "Conservas",
                                        "Cal\x87"
                                        "ado",
                                        "Metal\xA3rgica",
                                        "T\x88xteis",
                                        "Cer\x83mica"};
    static const char* const second[] = {"Ribeiro",
                                         "Gon\x87"
                                         "alves",
                                         "do Vale",
                                         "Concei\x87\x84o",
                                         "S\x84o Jo\x84o",
                                         "Alentejana",
                                         "& Filhos",
                                         "Bel\x82m",
                                         "do Norte",
                                         "Atl\x83ntica"};
    const std::uint64_t h = mix(n);
    return std::string(first[h % 10]) + " " + second[(h / 10) % 10] + " " + std::to_string(h % 100000) +
           ", Lda.";
}

void makeTable(const fs::path& folder, std::uint32_t firms) {
    fs::create_directories(folder / "Dbfs");
    writeFirmTable((folder / "Dbfs" / "firm.dbf").string(), FirmTableWidths{.codi = 6}, [&] {
        char codi[16];
        for (std::uint32_t r = 1; r <= firms; ++r) {
            std::snprintf(codi, sizeof codi, "%06u", r);
            const FirmRecord firm{.codi = codi,
                                  .nome = nameOf(r),
                                  .mora = "Rua Principal, " + std::to_string(r % 500),
                                  .loca = "Lisboa",
                                  .deleted = mix(r + 99) % 200 == 0};
            while (!appendFirm(firm)) {
            }
        }
    });
}

// Runs `body` in a child process with a QApplication of its own.
void inChild(const std::function<void()>& body) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        try {
            body();
        } catch (const std::exception& e) {
            std::printf("FAILED: %s\n", e.what());
            std::fflush(stdout);
            _exit(1);
        }
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

struct Run {
    fs::path folder;
    bool measure = true; ///< print every step; otherwise only the memory at the end
};

void wizardRun(const Run& run) {
    int argc = 1;
    char name[] = "bench_firm_grid";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ui::QtKit kit;
    installKit(&kit);
    os::DriveMap map;
    map.set('C', run.folder);
    os::setDrives(map);
    fs::current_path(run.folder);
    const auto say = [&](const char* step, double ms, const std::string& note = {}) {
        if (run.measure)
            std::printf("  %-52s %9.2f ms   %s\n", step, ms, note.c_str());
    };
    const double restMiB = peakMiB();

    auto t = Steady::now();
    WizardState state;
    if (!state.openFirmTable())
        throw std::runtime_error("the firm table did not open");
    say("open the firm table (shared, index, order 1)", msSince(t));

    t = Steady::now();
    ui::WizardDialog dialog(state);
    ui::FirmGrid* grid = dialog.grid();
    say("build the dialog and its grid (layout of KEY_1)", msSince(t),
        std::to_string(grid->model()->rowCount()) + " rows, " +
            std::to_string(grid->firmModel()->rows().blockCount()) + " blocks");

    t = Steady::now();
    dialog.show();
    dialog.grab();
    say("first paint of the dialog", msSince(t));

    const auto paint = [&] {
        QCoreApplication::processEvents();
        dialog.grab();
    };
    t = Steady::now();
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    paint();
    say("Ctrl+End: to the last firm, painted", msSince(t),
        "row " + std::to_string(grid->currentRow()) + " of " + std::to_string(grid->model()->rowCount()));
    t = Steady::now();
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    paint();
    say("Ctrl+Home: back to the first firm, painted", msSince(t));

    t = Steady::now();
    grid->scrollToBottom();
    paint();
    say("scroll bar to the end, painted", msSince(t));
    t = Steady::now();
    grid->scrollToTop();
    paint();
    say("scroll bar back to the top, painted", msSince(t));

    std::mt19937 random(7);
    std::vector<double> jumps;
    for (int i = 0; i < 200; ++i) {
        QScrollBar* bar = grid->verticalScrollBar();
        t = Steady::now();
        bar->setValue(std::uniform_int_distribution<int>(0, bar->maximum())(random));
        paint();
        jumps.push_back(msSince(t));
    }
    std::sort(jumps.begin(), jumps.end());
    say("200 jumps of the scroll bar thumb, each painted: median", jumps[jumps.size() / 2],
        "max " + std::to_string(jumps.back()) + " ms");

    std::vector<double> pages;
    for (int i = 0; i < 200; ++i) {
        t = Steady::now();
        QTest::keyClick(grid, Qt::Key_PageDown);
        paint();
        pages.push_back(msSince(t));
    }
    std::sort(pages.begin(), pages.end());
    say("200 Page Down, each painted: median", pages[pages.size() / 2],
        "max " + std::to_string(pages.back()) + " ms");

    QHeaderView* header = grid->horizontalHeader();
    const auto clickHeading = [&](int column) {
        const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    };
    t = Steady::now();
    clickHeading(1);
    paint();
    say("heading click: order by name (KEY_2), painted", msSince(t),
        "current firm now row " + std::to_string(grid->currentRow()));
    t = Steady::now();
    clickHeading(0);
    paint();
    say("heading click: order by number (KEY_1), painted", msSince(t));

    t = Steady::now();
    dialog.showPage(2);
    dialog.showPage(1);
    paint();
    say("to page 2 and back (records, heading, grid reread)", msSince(t));

    std::printf("  %-52s %9.1f MiB   (QApplication and kit alone: %.1f MiB)\n", "peak resident memory",
                peakMiB(), restMiB);
    std::printf("  %-52s %9zu\n", "blocks of rows held in memory",
                grid->firmModel()->rows().cachedBlockCount());
    installKit(nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::uint32_t firms =
        argc > 1 ? static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10)) : 100000;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path base =
        argc > 2 ? fs::path(argv[2]) : fs::path(tmp && *tmp ? tmp : "/tmp") / "dyx-bench-firms";
    const fs::path folder = base / ("firms" + std::to_string(firms));
    const fs::path small = base / "firms10";

    for (const auto& [where, count] : {std::pair{folder, firms}, std::pair{small, 10u}}) {
        if (fs::exists(where / "Dbfs" / "firm.cdx"))
            continue;
        fs::remove_all(where);
        // In a child of its own: building the tags holds every key in memory, which would
        // otherwise count in the memory of the runs forked after it.
        inChild([&, where = where, count = count] {
            const auto t = Steady::now();
            makeTable(where, count);
            std::printf("generated %u firms in %.1f s\n", count, msSince(t) / 1000);
        });
    }
    std::printf("Firm grid over %u firms (table %.1f MiB, index %.1f MiB)\n", firms,
                fs::file_size(folder / "Dbfs" / "firm.dbf") / 1048576.0,
                fs::file_size(folder / "Dbfs" / "firm.cdx") / 1048576.0);
    inChild([&] { wizardRun({folder, true}); });

    // For comparison: what finding the row count by walking the order would cost at each
    // opening and each order switch.
    inChild([&] {
        fs::current_path(folder);
        dbUseArea(true, "DBFCDX", "Dbfs\\firm", "FIRMAS", true);
        ordSetFocus(2);
        const auto t = Steady::now();
        dbGoTop();
        std::uint32_t n = 0;
        while (!Eof()) {
            ++n;
            dbSkip(1);
        }
        std::printf("  %-52s %9.2f ms   %u rows\n", "(comparison) counting the rows by skipping KEY_2",
                    msSince(t), n);
    });

    std::printf("The same dialog over 10 firms:\n");
    inChild([&] { wizardRun({small, false}); });
    return 0;
}
