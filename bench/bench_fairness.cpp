// One writer against processes walking tags of the same shared table: how many updates a
// second the writer gets through, its longest update, how many of its waits ran out, and
// how many steps a second each walker makes. Every process is a real one (fork), each with
// its own open of the table, as workstations are.
//
//   bench_fairness [SECONDS] [FOLDER]     defaults: 3, $TMPDIR/dyx-bench-fairness
//
// Rows for 0, 1, 2, 4, 6 and 8 walkers, then the walkers' rate without the writer.
#include "core/runtime_error.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace dyx;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kRecords = 20000;

struct Figures {
    double ops = 0;       ///< operations (updates or steps) done
    double longestMs = 0; ///< the longest one
    double timeouts = 0;  ///< lock waits that ran out (answered "give up")
};

std::string nameOf(std::uint32_t n) {
    std::string s(10, 'A');
    for (auto& c : s) {
        c = static_cast<char>('A' + n % 26);
        n = n / 26 + 7;
    }
    return s;
}

void makeTable(const std::string& file) {
    fs::remove(file);
    fs::remove(fs::path(file).replace_extension(".cdx"));
    dbCreate(file, {{"NAME", 'C', 10, 0}, {"CODE", 'N', 8, 0}});
    dbUseArea(true, "DBFCDX", file, "T", false);
    for (std::uint32_t r = 1; r <= kRecords; ++r) {
        dbAppend();
        FieldPut(1, nameOf(r * 7919));
        FieldPut(2, static_cast<double>(r));
    }
    ordCreate("NAME", "name");
    ordCreate("CODE", "code");
    dbCloseAll();
}

// Random record updates that move the record in both tags, each under its record lock.
void writer(const std::string& file, double seconds, Figures* out) {
    int timeouts = 0;
    setErrorHandler([&](const ErrorRecord& rec) {
        ++timeouts;
        return ErrorOutcome::Default;
    });
    dbUseArea(true, "DBFCDX", file, "T", true);
    std::uint64_t x = static_cast<std::uint64_t>(getpid());
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    double longest = 0;
    std::uint64_t ops = 0;
    while (Clock::now() < end) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const auto start = Clock::now();
        try {
            dbGoto(static_cast<std::uint32_t>((x >> 33) % kRecords) + 1);
            if (RLock()) {
                FieldPut(1, nameOf(static_cast<std::uint32_t>(x >> 20)));
                FieldPut(2, static_cast<double>((x >> 40) % 100000000));
                dbUnlock();
            }
        } catch (const RuntimeError&) {
            dbUnlock();
        }
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        ++ops;
    }
    *out = {static_cast<double>(ops), longest, static_cast<double>(timeouts)};
}

// Walks the tags from end to end, over and over.
void walker(const std::string& file, double seconds, int which, Figures* out) {
    dbUseArea(true, "DBFCDX", file, "T", true);
    ordSetFocus(which % 2 ? "CODE" : "NAME");
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    std::uint64_t steps = 0;
    while (Clock::now() < end) {
        for (dbGoTop(); !Eof() && (steps % 1024 || Clock::now() < end); dbSkip())
            ++steps;
    }
    *out = {static_cast<double>(steps), 0, 0};
}

// Runs the writer (when asked) and the walkers at once, each in a process of its own;
// gives their figures, the writer's first.
std::vector<Figures> run(const std::string& file, bool withWriter, int walkers, double seconds) {
    const int n = walkers + 1;
    auto* shared = static_cast<Figures*>(
        mmap(nullptr, sizeof(Figures) * n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    std::vector<pid_t> children;
    for (int i = withWriter ? 0 : 1; i < n; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            if (i == 0)
                writer(file, seconds, &shared[0]);
            else
                walker(file, seconds, i, &shared[i]);
            dbCloseAll();
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    std::vector<Figures> figures(shared, shared + n);
    munmap(shared, sizeof(Figures) * n);
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder =
        argc > 2 ? fs::path(argv[2]) : fs::path(tmp && *tmp ? tmp : "/tmp") / "dyx-bench-fairness";
    fs::create_directories(folder);
    const std::string file = (folder / "fair.dbf").string();
    makeTable(file);
    tables::engineSettings().lockWait = std::chrono::milliseconds(10000);

    std::printf(
        "One writer (random locked updates moving keys in 2 tags) against walkers, %u records, %.0f s "
        "each\n",
        kRecords, seconds);
    std::printf("%8s %14s %14s %10s %18s\n", "walkers", "writer ops/s", "longest ms", "time-outs",
                "steps/s per walker");
    for (int walkers : {0, 1, 2, 4, 6, 8}) {
        const auto f = run(file, true, walkers, seconds);
        double steps = 0;
        for (int i = 1; i <= walkers; ++i)
            steps += f[static_cast<std::size_t>(i)].ops;
        std::printf("%8d %14.0f %14.1f %10.0f %18.0f\n", walkers, f[0].ops / seconds, f[0].longestMs,
                    f[0].timeouts, walkers ? steps / walkers / seconds : 0.0);
        std::fflush(stdout);
    }
    std::printf("without the writer:\n");
    for (int walkers : {1, 8}) {
        const auto f = run(file, false, walkers, seconds);
        double steps = 0;
        for (int i = 1; i <= walkers; ++i)
            steps += f[static_cast<std::size_t>(i)].ops;
        std::printf("%8d %14s %14s %10s %18.0f\n", walkers, "-", "-", "-", steps / walkers / seconds);
    }
    return 0;
}
