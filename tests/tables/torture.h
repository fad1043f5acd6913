#pragma once

// Many workstations on one table at once: each worker process runs a stream of random
// operations on a shared table (locked updates that move keys, appends, changes under
// the table lock, seeks in every tag, walks, reads) and logs every increment it makes;
// the check afterwards proves the table, its memos and every tag against those logs.
// The tests drive workers through the tables peer; bench_torture forks them.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace dyx::test::torture {

/// Writes the table: a counter, a text, a date and a memo, `records` records with the
/// counter at 0, and four tags (the text upper-cased, a numeric expression, the date
/// descending, the text FOR records not deleted).
void makeTable(const std::filesystem::path& table, std::uint32_t records);

struct WorkerFigures {
    std::uint64_t ops = 0;
    std::uint64_t errors = 0;
    std::uint64_t appendRefusals = 0; ///< appends refused (another appender held the header)
    double seconds = 0;
    double p99Ms = 0;
    double longestMs = 0;
    std::vector<std::string> firstErrors;
};

/// Runs `ops` random operations as worker `worker` (1 and up), the stream fixed by
/// `seed`; every increment goes to `log`, the figures to its last lines.
WorkerFigures runWorker(const std::filesystem::path& table, int worker, std::uint64_t seed, std::uint64_t ops,
                        const std::filesystem::path& log);

/// The figures a worker left at the end of its log.
WorkerFigures readFigures(const std::filesystem::path& log);

struct CheckResult {
    std::vector<std::string> problems;
    std::uint32_t records = 0;
    std::uint64_t increments = 0;
};

/// Checks the table after the workers ended: every tag (tree and keys), every counter
/// equal to the increments logged for it (none lost, none twice), every record's text,
/// date, mark and memo those of its last increment; then python3-dbf and dbfread must
/// read the same (when `roundTripScript` is given and /usr/bin/python3 runs it).
CheckResult check(const std::filesystem::path& table, std::uint32_t initialRecords,
                  const std::vector<std::filesystem::path>& logs, const std::string& roundTripScript);

} // namespace dyx::test::torture
