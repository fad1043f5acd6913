// A program of the kill tests: what DyxWin does with the working folder it is started in,
// run without windows so that a test can kill it at any moment.
//
//   restore_child restore [STEP FILE]   restores Baks\20261213.ZIP over the working files,
//                                       answering Yes; with STEP and FILE it kills itself
//                                       (SIGKILL) just before that step of putting the
//                                       files in place
//   restore_child start                 what the next start does first: settles an
//                                       interrupted restore
//   restore_child pack ARCHIVE FILE...  packs the files (Windows paths) into the archive,
//                                       in a process of its own, so that its peak memory
//                                       is its own
//
// Every box it would show goes to standard output as one line: "BOX <text>", line breaks
// as "|". The drives come from DYX_DRIVES; the current folder is the working folder.
#include "archive/deflate_jobs.h"
#include "archive/replace_journal.h"
#include "archive/zip_archive.h"
#include "backup/backup_state.h"
#include "backup/restore_run.h"
#include "support/kit.h"
#include "tests/common/fake_clock.h"
#include "tests/common/headless_kit.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace dyx;

namespace {

class TellingKit final : public test::HeadlessKit {
public:
    bool messageBox(const BoxRequest& box) override {
        std::string text = box.text;
        for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n"))
            text.replace(at, 2, "|");
        std::printf("BOX %s\n", text.c_str());
        std::fflush(stdout);
        return true;
    }
};

class NullMeter final : public Meter {
public:
    void setTotal(double) override {}
    void set(double) override {}
};

class NullLabel final : public Label {
public:
    void setText(const std::string&) override {}
};

} // namespace

int main(int argc, char** argv) {
    // As DyxWin does at its start; the peak memory of a packing is measured with it.
    archive::keepPieceBuffersInTheHeap();
    const std::string mode = argc > 1 ? argv[1] : "";
    TellingKit kit;
    installPrompts(&kit);
    test::FakeClock clock; // the pauses for the user cost nothing here
    if (mode == "start")
        return settleInterruptedRestore(true) ? 0 : 1;
    if (mode == "pack" && argc > 3) {
        archive::ZipList files(argv + 3, argv + argc);
        return archive::zipFiles(argv[2], files, 6, {}, true, {}) ? 0 : 1;
    }
    if (mode != "restore")
        return 2;
    if (argc > 3) {
        const int step = std::atoi(argv[2]);
        const std::size_t file = std::strtoul(argv[3], nullptr, 10);
        archive::setCommitFaultHook([=](archive::CommitStep s, std::size_t f) {
            if (static_cast<int>(s) == step && f == file)
                std::raise(SIGKILL);
            return archive::FaultAction::Go;
        });
    }
    openBackupState("Baks", "DyxWin");
    backupState().lKeepPaths = true;
    NullMeter m4, m5, m6;
    NullLabel name;
    RUNRESTORE(3, "Copia em 2026/12/13", "C", "Baks", "Dbfs", m4, m5, m6, name);
    return backupState().nBackupResult == kRestoreDone ? 0 : 1;
}
