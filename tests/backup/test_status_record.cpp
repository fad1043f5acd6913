/*
 * Tests the status record kept beside the local copies. readStatus rebuilds it from the dated .ZIP
 * names when the record file is absent or unreadable, and recordRun stores the last run of each
 * RunKind, with an optional callback that edits the record in the same write. judgeStatus turns a
 * record and a day into a level, problem lines and a summary. The second test forks four writer
 * processes against one folder while the parent keeps reading, so writers and readers can only
 * meet through the files. judgeStatus is checked on records built in memory against a fixed date,
 * with no files at all.
 */
#include "backup/status_record.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dyx;

namespace {

// The temporary stream is destroyed at the end of the statement, so the file is flushed and closed
// before the next call looks at the folder.
void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Builds a run from workstation posto1 whose fourth field follows good as 1 or 2; the braces fill
// RunRecord's fields in declaration order.
RunRecord run(const std::string& when, bool good, const std::string& message = "") {
    return {when, "posto1", good, good ? 1 : 2, message};
}

} // namespace

TEST(StatusRecord, KeepsEachKindsLastRunAndIsMadeAgainFromTheCopiesWhenMissingOrDamaged) {
    const fs::path dir = test::freshTestFolder("status");
    put(dir / "20261211.ZIP", "copy");
    put(dir / "20261212.ZIP", "copy");
    // DYXWIN.ZIP sorts after the dated names but is expected to be ignored, so newestLocal below
    // counts only the dated copies, 20261212.ZIP being the latest.
    put(dir / "DYXWIN.ZIP", "transfer archive");

    // No record has been written yet, so this read must rebuild from the folder and know no run.
    StatusRecord r = readStatus(dir);
    EXPECT_TRUE(r.rebuilt);
    EXPECT_EQ(r.newestLocal, "20261212.ZIP");
    EXPECT_FALSE(r.lastRun());

    put(dir / "20261213.ZIP", "copy");
    // From this write on, readStatus is expected to read the record rather than rebuild it.
    ASSERT_TRUE(recordRun(dir, RunKind::Backup, run("2026-12-13 02:31", true, "Copia feita")));
    // The callback's change to offsiteRemote is kept together with the off-site run.
    ASSERT_TRUE(recordRun(dir, RunKind::Offsite, run("2026-12-13 02:33", false, "o servidor não\nrespondeu"),
                          [](StatusRecord& s) { s.offsiteRemote = "office:copias"; }));
    r = readStatus(dir);
    EXPECT_FALSE(r.rebuilt);
    EXPECT_EQ(r.newestLocal, "20261213.ZIP");
    EXPECT_EQ(r.offsiteRemote, "office:copias");
    ASSERT_TRUE(r.backup && r.offsite);
    EXPECT_TRUE(r.backup->good);
    EXPECT_EQ(r.backup->message, "Copia feita");
    EXPECT_FALSE(r.offsite->good);
    EXPECT_EQ(r.offsite->message, "o servidor não respondeu"); // one line, whatever it was given
    // lastRun points into the record itself; the off-site run at 02:33 is later than the backup at
    // 02:31.
    EXPECT_EQ(r.lastRun(), &*r.offsite);
    EXPECT_FALSE(r.restore);

    // A copy deleted by hand is not counted on; a damaged record is made again.
    fs::remove(dir / "20261213.ZIP");
    // Even with a readable record, the newest copy is checked against the folder, so the deleted
    // 20261213.ZIP falls back to 20261212.ZIP.
    EXPECT_EQ(readStatus(dir).newestLocal, "20261212.ZIP");
    // Bytes that are not a record in Dyx_Stat.Txt make readStatus rebuild instead of failing.
    put(dir / "Dyx_Stat.Txt", "\x01\x02 not a record\n");
    r = readStatus(dir);
    EXPECT_TRUE(r.rebuilt);
    EXPECT_EQ(r.newestLocal, "20261212.ZIP");
}

// Workstations finishing at the same moment take turns: no run is lost, and a reader
// never meets half a record.
TEST(StatusRecord, WritersAtOnceLoseNothingAndReadersNeverSeeHalfARecord) {
    // A run is recorded before any writer starts; with no record yet, the parent's first reads
    // would rebuild and be counted as half reads.
    const fs::path dir = test::freshTestFolder("status");
    put(dir / "20261213.ZIP", "copy");
    ASSERT_TRUE(recordRun(dir, RunKind::Backup, run("2026-12-13 00:00", true)));
    // Writer w writes only kinds[w], so at the end each kind must hold its own writer's last
    // message.
    const RunKind kinds[] = {RunKind::Backup, RunKind::Restore, RunKind::Verify, RunKind::Offsite};
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
        // The writers are separate processes, so recordRun's turn-taking has to work between
        // processes and not only between threads.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // i % 50 keeps the minutes between 10 and 59; with 60 runs the last message is run 59.
            // recordRun sits left of && ok, so a failure does not skip later calls.
            for (int i = 0; i < 60; ++i)
                ok = recordRun(dir, kinds[w],
                               run("2026-12-13 10:" + std::to_string(10 + i % 50), true,
                                   "writer " + std::to_string(w) + " run " + std::to_string(i))) &&
                     ok;
            ::_exit(ok ? 0 : 1);
        }
        writers.push_back(pid);
    }
    int halfRead = 0;
    // Reads overlap the writes; a read that met a partial record would rebuild, so the count must
    // stay zero.
    for (int i = 0; i < 300; ++i)
        halfRead += readStatus(dir).rebuilt ? 1 : 0;
    for (const pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Each child's exit code reports whether all 60 of its recordRun calls succeeded.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(halfRead, 0);
    const StatusRecord r = readStatus(dir);
    for (int w = 0; w < 4; ++w) {
        // run(kind) gives the optional run stored for that kind.
        const auto& last = r.run(kinds[w]);
        ASSERT_TRUE(last) << w;
        EXPECT_EQ(last->message, "writer " + std::to_string(w) + " run 59");
    }
}

TEST(StatusRecord, JudgedOnTheDayItIsRead) {
    // Ages in the expected texts count from this day: 20261210 is 3 days old and 20261204 is 9.
    const os::Date today(2026, 12, 13);
    const auto record = [](std::string local, std::string offsite, std::string remote) {
        StatusRecord r;
        r.newestLocal = std::move(local);
        r.newestOffsite = std::move(offsite);
        r.offsiteRemote = std::move(remote);
        return r;
    };
    struct Case {
        const char* what;
        StatusRecord record;
        StatusReport::Level level;
        std::vector<std::string> said; ///< a piece of each problem, in order
    };
    // A failed backup followed by a good restore at 09:00: the case expects the failure to stay
    // critical, so a later good run of another kind does not clear it.
    StatusRecord failedBackup = record("20261213.ZIP", "", "");
    failedBackup.backup = run("2026-12-13 02:30", false, "disco cheio");
    failedBackup.restore = run("2026-12-13 09:00", true); // a later good run of another kind
    StatusRecord failedOffsite = record("20261213.ZIP", "20261212.ZIP", "office:copias");
    failedOffsite.backup = run("2026-12-13 02:30", true);
    // Backup and off-site share the minute 02:30, and the case expects the off-site failure to be
    // reported all the same.
    failedOffsite.offsite = run("2026-12-13 02:30", false, "servidor em baixo");
    StatusRecord failedRestoreEarlier = failedOffsite;
    failedRestoreEarlier.offsite = run("2026-12-13 02:30", true);
    // The restore failed on the 12th, before the good runs of the 13th, and the case expects Well.
    failedRestoreEarlier.restore = run("2026-12-12 09:00", false, "cancelada");
    StatusRecord failedVerify = record("20261213.ZIP", "", "");
    failedVerify.backup = run("2026-12-13 02:30", true);
    failedVerify.verify = run("2026-12-13 03:00", false, "20261201.ZIP danificada");
    // Thresholds shown by the cases: 2 days well and 3 a warning for the local copy, 8 days well
    // and 9 a warning off-site; a missing off-site copy warns only when a remote is set.
    const Case cases[] = {
        {"copies of today", record("20261213.ZIP", "", ""), StatusReport::Well, {}},
        {"no copy at all", record("", "", ""), StatusReport::Critical, {"Não há nenhuma copia"}},
        {"two days is still well", record("20261211.ZIP", "", ""), StatusReport::Well, {}},
        {"three days", record("20261210.ZIP", "", ""), StatusReport::Warning, {"2026-12-10, há 3 dias"}},
        {"off-site of a week",
         record("20261213.ZIP", "20261205.ZIP", "office:copias"),
         StatusReport::Well,
         {}},
        {"off-site too old",
         record("20261213.ZIP", "20261204.ZIP", "office:copias"),
         StatusReport::Warning,
         {"office:copias, é de 2026-12-04, há 9 dias"}},
        {"never off-site",
         record("20261213.ZIP", "", "office:copias"),
         StatusReport::Warning,
         {"Ainda não há"}},
        {"off-site not set up", record("20261213.ZIP", "", ""), StatusReport::Well, {}},
        {"backup failed, a restore after it",
         failedBackup,
         StatusReport::Critical,
         {"copia de segurança (2026-12-13 02:30, em posto1) falhou: disco cheio"}},
        {"off-site failed after its good backup, in the same minute",
         failedOffsite,
         StatusReport::Critical,
         {"copia fora do escritório (2026-12-13 02:30, em posto1) falhou: servidor em baixo"}},
        {"a restore that failed before good runs", failedRestoreEarlier, StatusReport::Well, {}},
        {"verify failed last",
         failedVerify,
         StatusReport::Critical,
         {"verificação das copias (2026-12-13 03:00, em posto1) falhou: 20261201.ZIP danificada"}},
    };
    for (const Case& c : cases) {
        // The default StatusLimits are the ones the day counts in the cases rely on.
        const StatusReport report = judgeStatus(c.record, today, StatusLimits{});
        EXPECT_EQ(report.level, c.level) << c.what;
        // Stopping on a count mismatch keeps the indexed checks below inside problems.
        ASSERT_EQ(report.problems.size(), c.said.size()) << c.what;
        // Each expected text need only appear inside its problem line, in the same order.
        for (std::size_t i = 0; i < c.said.size(); ++i)
            EXPECT_NE(report.problems[i].find(c.said[i]), std::string::npos)
                << c.what << ": " << report.problems[i];
    }
    // The last run here is the failed verify at 03:00, and a copy of this very day is shown as
    // hoje.
    EXPECT_EQ(judgeStatus(failedVerify, today, {}).summary,
              "Última copia: 2026-12-13 (hoje); última execução: FALHOU (2026-12-13 03:00).");
    // With no runs recorded, the second part of the summary gives the off-site copy and its age,
    // one day here.
    EXPECT_EQ(judgeStatus(record("20261210.ZIP", "20261212.ZIP", "office:copias"), today, {}).summary,
              "Última copia: 2026-12-10 (há 3 dias); fora do escritório: 2026-12-12 (há 1 dia).");
}
