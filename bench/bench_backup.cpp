// Backup and restore against Info-ZIP, on a generated data folder.
//
//   python3 ../shared/bench/gen_datafolder.py --scale 1.0 --out /tmp/bench-data/s1
//   build/bench/bench_backup /tmp/bench-data/s1 [repeats] [--working-day]
//
// The folder given holds Dbfs/. Each step runs in a child process of its own, so that
// its wall time and peak memory (ru_maxrss of that child alone) are its own; the files
// are read once before the first step, so that every step finds them in the page cache.
// Steps, run in rounds (3 by default) and reported by their medians:
//   backup -6     RUNBACKUP, kind 3 (local disk), level 6: Baks/YYYYMMDD.ZIP, read-back
//                 check included; on every core, on 1 and on 2 threads, and with the
//                 real window kit pumping Qt's events (bench_backup_dialog, offscreen)
//   encrypted     the off-site copy of the dated copy: every entry AES-256 encrypted, its
//                 compressed data as it is: bench-sealed.zip
//   zip -6 -r     Info-ZIP on the same folder: bench-zip.zip
//   7z, pigz      for context: 7z a -tzip -mx1, and tar | pigz -6
//   restore       RUNRESTORE of the dated copy over Dbfs (checks, flushes, journal and
//                 renames included; the time of putting the files in place is also
//                 given on its own), on every core, on 1 and on 2 threads
//   unzip -o      Info-ZIP unzip of bench-zip.zip over Dbfs
// The backups above deflate everything (a first backup). Then, on a copy of the folder
// (day/): a first backup, one working day's changes (../shared/bench/simulate_day.py
// --day 1), the backup of that day taking the pieces that did not change from the first,
// the next one with nothing changed, and zip -6 -r of the changed folder (--working-day:
// that part alone).
// Throughput is the data folder's bytes over the wall time. The runs' fixed pauses for
// the user (half a second after the Ok sound and the like) are skipped by a test clock:
// they cost the same on any folder and would hide the work being measured.

#include "archive/deflate_jobs.h"
#include "archive/encrypted_copy.h"
#include "archive/replace_journal.h"
#include "archive/work_pool.h"
#include "backup/backup_run.h"
#include "backup/history.h"
#include "backup/restore_run.h"
#include "os/clock.h"
#include "os/drive_map.h"
#include "os/win_path.h"
#include "tests/common/fake_clock.h"
#include "tests/common/scripted_kit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

struct Sample {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

class NullMeter : public Meter {
public:
    void setTotal(double) override {}
    void set(double) override {}
};
class NullLabel : public Label {
public:
    void setText(const std::string&) override {}
};

// Runs the step in a child process; its wall time and the child's own peak memory.
Sample measure(const std::function<int()>& step) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0)
        _exit(step());
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Sample s;
    s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    s.peakMb = usage.ru_maxrss / 1024.0;
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return s;
}

int shell(const fs::path& folder, const std::string& command) {
    const std::string line = "cd '" + folder.string() + "' && exec " + command;
    execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
    return 127;
}

// The program's world: drive C is the root, the current folder the bench folder.
void enterProgramWorld(const fs::path& folder) {
    os::DriveMap map;
    map.set('C', "/");
    os::setDrives(map);
    fs::current_path(folder);
}

// A backup of the folder's Dbfs into its Baks; `reuse`: taking the pieces that did not
// change from the newest dated copy, else deflating everything (a first backup).
int ourBackup(const fs::path& folder, unsigned threads, bool reuse = false) {
    enterProgramWorld(folder);
    archive::setZipThreads(threads);
    deflateEverything() = !reuse;
    test::FakeClock pausesSkipped;
    test::ScriptedKit kit;
    openBackupState("Baks", "DyxWin");
    MAKEZIPLIST("Dbfs", "*.*", true);
    NullMeter m1, m2, m3;
    NullLabel name;
    RUNBACKUP(kLocal, "C", 6, m1, m2, m3, name);
    return LASTBACKUPRESULT() == 1 ? 0 : 1;
}

int sealedCopy(const fs::path& folder, const fs::path& archive) {
    const fs::path sealed = folder / "bench-sealed.zip";
    return archive::encryptedCopy(archive, sealed, "bench password") ? 0 : 1;
}

int ourRestore(const fs::path& folder, unsigned threads) {
    enterProgramWorld(folder);
    archive::setZipThreads(threads);
    // The commit (flushing the restored files, the journal, the renames) is timed on its
    // own, from its first step to the removal of its journal.
    using Time = std::chrono::steady_clock;
    Time::time_point began, ended;
    archive::setCommitFaultHook([&](archive::CommitStep step, std::size_t) {
        if (step == archive::CommitStep::Begin)
            began = Time::now();
        if (step == archive::CommitStep::RemoveJournal)
            ended = Time::now();
        return archive::FaultAction::Go;
    });
    test::FakeClock pausesSkipped;
    test::ScriptedKit kit;
    kit.answer(true);
    openBackupState("Baks", "DyxWin");
    backupState().lKeepPaths = true;
    const std::string label = LISTCOPIES("Baks").front();
    NullMeter m4, m5, m6;
    NullLabel name;
    RUNRESTORE(3, label, "C", "Baks", "Dbfs", m4, m5, m6, name);
    std::ofstream(folder / "bench-commit.txt") << std::chrono::duration<double>(ended - began).count();
    return LASTBACKUPRESULT() == 11 ? 0 : 1;
}

std::uint64_t folderBytes(const fs::path& folder) {
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            total += e.file_size();
    return total;
}

void readAll(const fs::path& folder) {
    std::vector<char> buffer(1 << 20);
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
                ;
        }
}

Sample median(std::vector<Sample> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Sample& a, const Sample& b) { return a.seconds < b.seconds; });
    Sample m = runs[runs.size() / 2];
    for (const auto& r : runs)
        m.ok = m.ok && r.ok;
    return m;
}

// A working day on a copy of the folder (day/): a first backup, the day's changes
// (simulate_day.py), the backup of that day, and the next one with nothing changed, each
// beside zip -6 -r of the folder as it then is.
int workingDay(const fs::path& folder, int repeats) {
    const fs::path day = folder / "day";
    fs::remove_all(day);
    fs::create_directories(day / "Baks");
    if (std::system(("cp -a '" + (folder / "Dbfs").string() + "' '" + day.string() + "/'").c_str()) != 0)
        return 1;
    const auto zipOfDay = [&] {
        return shell(day, "sh -c 'rm -f ../bench-day.zip && zip -q -6 -r ../bench-day.zip Dbfs'");
    };
    const auto dated = [&] {
        for (const auto& e : fs::directory_iterator(day / "Baks"))
            if (e.path().extension() == ".ZIP")
                return e.path();
        return fs::path();
    };
    struct Row {
        std::string name;
        std::vector<Sample> runs;
        double archiveMb = 0;
    };
    std::vector<Row> rows = {{"first backup (everything deflated)", {}, 0},
                             {"a working day, taking what did not change", {}, 0},
                             {"nothing changed", {}, 0},
                             {"zip -6 -r of the day", {}, 0}};
    for (int round = 0; round < repeats; ++round) {
        fs::remove_all(day / "Dbfs");
        std::system(("cp -a '" + (folder / "Dbfs").string() + "' '" + day.string() + "/'").c_str());
        readAll(day / "Dbfs");
        rows[0].runs.push_back(measure([&] { return ourBackup(day, 0, false); }));
        rows[0].archiveMb = fs::file_size(dated()) / 1e6;
        if (std::system(("python3 '" DYX_SIMULATE_DAY "' --data '" + day.string() + "' --day 1 > /dev/null")
                            .c_str()) != 0)
            return 1;
        readAll(day / "Dbfs");
        rows[1].runs.push_back(measure([&] { return ourBackup(day, 0, true); }));
        rows[1].archiveMb = fs::file_size(dated()) / 1e6;
        rows[2].runs.push_back(measure([&] { return ourBackup(day, 0, true); }));
        rows[2].archiveMb = rows[1].archiveMb;
        rows[3].runs.push_back(measure(zipOfDay));
        rows[3].archiveMb = fs::file_size(folder / "bench-day.zip") / 1e6;
    }
    const double zipSeconds = median(rows[3].runs).seconds;
    std::printf("\nA working day (simulate_day.py --day 1 on a copy of the folder), median of %d:\n\n"
                "| step | wall s | x zip -6 -r | peak RSS MB | archive MB |\n|---|---:|---:|---:|---:|\n",
                repeats);
    for (const Row& row : rows) {
        const Sample m = median(row.runs);
        std::printf("| %s%s | %.2f | %.2f | %.1f | %.2f |\n", row.name.c_str(), m.ok ? "" : " (FAILED)",
                    m.seconds, m.seconds / zipSeconds, m.peakMb, row.archiveMb);
    }
    fs::remove_all(day);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // As DyxWin and dyxbackup do at their start (each step's child process inherits it).
    archive::keepPieceBuffersInTheHeap();
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto dayOnly = std::find(args.begin(), args.end(), "--working-day");
    const bool workingDayOnly = dayOnly != args.end();
    if (workingDayOnly)
        args.erase(dayOnly);
    if (args.empty()) {
        std::fprintf(stderr, "usage: %s <folder holding Dbfs> [repeats] [--working-day]\n", argv[0]);
        return 2;
    }
    const fs::path folder = fs::absolute(args[0]);
    const int repeats = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 3;
    if (!fs::is_directory(folder / "Dbfs")) {
        std::fprintf(stderr, "%s holds no Dbfs folder\n", folder.c_str());
        return 2;
    }
    fs::create_directories(folder / "Baks");
    if (workingDayOnly)
        return workingDay(folder, repeats);
    const double mb = folderBytes(folder / "Dbfs") / 1e6;
    readAll(folder / "Dbfs");

    struct Step {
        const char* name;
        std::function<int()> run;
        std::function<fs::path()> archive;
    };
    const auto ours = [&] {
        for (const auto& e : fs::directory_iterator(folder / "Baks"))
            if (e.path().extension() == ".ZIP")
                return e.path();
        return fs::path();
    };
    const auto file = [&](const char* name) { return [&folder, name] { return folder / name; }; };
    const std::vector<Step> steps = {
        {"backup -6, every core", [&] { return ourBackup(folder, 0); }, ours},
        {"backup -6, 1 thread", [&] { return ourBackup(folder, 1); }, ours},
        {"backup -6, 2 threads", [&] { return ourBackup(folder, 2); }, ours},
        {"backup -6, Qt window kit",
         [&] { return shell(folder, std::string(DYX_BENCH_DIALOG) + " . > /dev/null"); }, ours},
        {"encrypted off-site copy", [&] { return sealedCopy(folder, ours()); }, file("bench-sealed.zip")},
        {"zip -6 -r",
         [&] { return shell(folder, "sh -c 'rm -f bench-zip.zip && zip -q -6 -r bench-zip.zip Dbfs'"); },
         file("bench-zip.zip")},
        {"7z a -tzip -mx1",
         [&] {
             return shell(folder,
                          "sh -c 'rm -f bench-7z.zip && 7z a -tzip -mx1 bench-7z.zip Dbfs > /dev/null'");
         },
         file("bench-7z.zip")},
        {"tar | pigz -6", [&] { return shell(folder, "sh -c 'tar cf - Dbfs | pigz -6 > bench.tar.gz'"); },
         file("bench.tar.gz")},
        {"restore, every core", [&] { return ourRestore(folder, 0); }, {}},
        {"restore, 1 thread", [&] { return ourRestore(folder, 1); }, {}},
        {"restore, 2 threads", [&] { return ourRestore(folder, 2); }, {}},
        {"unzip -o", [&] { return shell(folder, "unzip -q -o bench-zip.zip"); }, {}},
    };

    std::printf("data folder %s/Dbfs: %.1f MB, median of %d runs\n\n", folder.c_str(), mb, repeats);
    // Rounds of every step in turn, so that a busy moment of the machine falls on all
    // of them alike rather than on one.
    std::vector<std::vector<Sample>> runs(steps.size());
    std::vector<double> commits;
    for (int round = 0; round < repeats; ++round)
        for (std::size_t i = 0; i < steps.size(); ++i) {
            runs[i].push_back(measure(steps[i].run));
            if (std::string(steps[i].name) == "restore, every core") {
                double seconds = 0;
                std::ifstream(folder / "bench-commit.txt") >> seconds;
                commits.push_back(seconds);
            }
        }

    // Each backup against zip, each restore against unzip.
    const auto zipStep = std::find_if(steps.begin(), steps.end(),
                                      [](const Step& s) { return std::string(s.name) == "zip -6 -r"; });
    const double zipSeconds = median(runs[static_cast<std::size_t>(zipStep - steps.begin())]).seconds;
    const double unzipSeconds = median(runs.back()).seconds;
    std::printf("| step | wall s | × zip / unzip | MB/s | peak RSS MB | archive MB "
                "|\n|---|---:|---:|---:|---:|---:|\n");
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Sample m = median(runs[i]);
        std::string archive = "";
        if (steps[i].archive) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", fs::file_size(steps[i].archive()) / 1e6);
            archive = text;
        }
        const bool restoring = std::string(steps[i].name).find("restore") == 0 || i + 1 == steps.size();
        std::printf("| %s%s | %.2f | %.2f | %.1f | %.1f | %s |\n", steps[i].name, m.ok ? "" : " (FAILED)",
                    m.seconds, m.seconds / (restoring ? unzipSeconds : zipSeconds), mb / m.seconds, m.peakMb,
                    archive.c_str());
    }
    std::sort(commits.begin(), commits.end());
    if (!commits.empty())
        std::printf("\nrestore: putting the files in place (flushes, journal, renames) took %.2f s of it\n",
                    commits[commits.size() / 2]);
    return workingDay(folder, repeats);
}
