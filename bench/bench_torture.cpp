// Many workstations writing one table: N worker processes (fork), each running M random
// operations (locked updates that move keys, appends, changes under the table lock, seeks
// in every tag, walks, reads), then the whole check of what they left: every tag, every
// counter against the increments logged, every memo, and python3-dbf and dbfread.
//
//   bench_torture [PROCESSES] [OPERATIONS] [FOLDER]
//       defaults: rows for 1, 3 and 5 processes; 20000; $TMPDIR/dyx-bench-torture
//
// Prints for each row the operations a second of each process, the 99th percentile and
// the longest operation, the errors and the problems the check found.
#include "tests/tables/torture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
namespace torture = dyx::test::torture;

namespace {

constexpr std::uint32_t kRecords = 2000;

void row(const fs::path& folder, int processes, std::uint64_t ops, const std::string& script) {
    const fs::path table = folder / "torture.dbf";
    torture::makeTable(table, kRecords);
    std::vector<fs::path> logs;
    std::vector<pid_t> children;
    for (int i = 1; i <= processes; ++i) {
        logs.push_back(folder / ("worker" + std::to_string(i) + ".log"));
        const pid_t pid = fork();
        if (pid == 0) {
            torture::runWorker(table, i, 20261213, ops, logs.back());
            _exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children)
        waitpid(pid, nullptr, 0);
    double slowestRate = 1e18, fastestRate = 0, p99 = 0, longest = 0;
    std::uint64_t errors = 0, refusals = 0;
    for (const auto& log : logs) {
        const auto f = torture::readFigures(log);
        const double rate = f.seconds > 0 ? static_cast<double>(f.ops) / f.seconds : 0;
        slowestRate = std::min(slowestRate, rate);
        fastestRate = std::max(fastestRate, rate);
        p99 = std::max(p99, f.p99Ms);
        longest = std::max(longest, f.longestMs);
        errors += f.errors;
        refusals += f.appendRefusals;
        for (const auto& e : f.firstErrors)
            std::printf("    error: %s\n", e.c_str());
    }
    const auto result = torture::check(table, kRecords, logs, script);
    std::printf("%9d %10llu %9.0f-%-7.0f %9.2f %11.1f %7llu %9llu %9zu\n", processes,
                static_cast<unsigned long long>(ops), slowestRate, fastestRate, p99, longest,
                static_cast<unsigned long long>(errors), static_cast<unsigned long long>(refusals),
                result.problems.size());
    for (std::size_t i = 0; i < result.problems.size() && i < 10; ++i)
        std::printf("    problem: %s\n", result.problems[i].c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int processes = argc > 1 ? std::atoi(argv[1]) : 0;
    const std::uint64_t ops = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20000;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder =
        argc > 3 ? fs::path(argv[3]) : fs::path(tmp && *tmp ? tmp : "/tmp") / "dyx-bench-torture";
    fs::create_directories(folder);
    std::printf("Workers on one shared table of %u records (4 tags, a memo), each a process of its own\n",
                kRecords);
    std::printf("%9s %10s %17s %9s %11s %7s %9s %9s\n", "processes", "ops each", "ops/s each", "p99 ms",
                "longest ms", "errors", "refusals", "problems");
    if (processes > 0) {
        row(folder, processes, ops, DYX_ROUND_TRIP_SCRIPT);
        return 0;
    }
    for (int n : {1, 3, 5})
        row(folder, n, ops, DYX_ROUND_TRIP_SCRIPT);
    return 0;
}
