/*
 * Reports the health of the backups for a monitoring check. It reads the status record from the
 * backup folder and has judgeStatus weigh it against today's date and the configured limits. The
 * report is printed either as a plain first line followed by one line per problem, or as a single
 * JSON object. The process exit status is the level cast to int, and the JSON "exit" field repeats
 * that same number.
 */
#include "cli/status_command.h"

#include "backup/history.h"
#include "backup/status_record.h"
#include "core/json_text.h"
#include "os/clock.h"
#include "os/win_path.h"

#include <cstdio>

namespace dyx::cli {

namespace {

const char* levelWord(StatusReport::Level level, bool json) {
    switch (level) {
    case StatusReport::Well:
        return json ? "ok" : "OK";
    case StatusReport::Warning:
        return json ? "warning" : "AVISO";
    // Any level other than Well and Warning falls to this branch, so it reads as critical.
    default:
        return json ? "critical" : "CRÍTICO";
    }
}

// Example: a good run gives {"when": …, "station": …, "result": "ok", "code": 0, "message": …},
// with each text quoted and escaped by jsonString.
std::string runJson(const RunRecord& run) {
    return "{\"when\": " + jsonString(run.when) + ", \"station\": " + jsonString(run.station) +
           ", \"result\": " + (run.good ? "\"ok\"" : "\"failed\"") +
           ", \"code\": " + std::to_string(run.code) + ", \"message\": " + jsonString(run.message) + "}";
}

std::string reportJson(const StatusRecord& record, const StatusReport& report) {
    std::string problems;
    for (const auto& problem : report.problems)
        problems += (problems.empty() ? "" : ", ") + jsonString(problem);
    std::string runs;
    const std::pair<const char*, RunKind> kinds[] = {{"backup", RunKind::Backup},
                                                     {"restore", RunKind::Restore},
                                                     {"verify", RunKind::Verify},
                                                     {"offsite", RunKind::Offsite}};
    // The keys come in the fixed order of kinds. A kind with no recorded run is left out, so
    // "runs" can be {}.
    for (const auto& [name, kind] : kinds)
        if (const auto& run = record.run(kind))
            runs += (runs.empty() ? "" : ", ") + jsonString(name) + ": " + runJson(*run);
    return std::string("{\"status\": \"") + levelWord(report.level, true) +
           "\", \"exit\": " + std::to_string(static_cast<int>(report.level)) +
           ", \"summary\": " + jsonString(report.summary) + ", \"problems\": [" + problems +
           "], \"newest_local\": " + jsonString(record.newestLocal) +
           ", \"newest_offsite\": " + jsonString(record.newestOffsite) +
           ", \"offsite_remote\": " + jsonString(record.offsiteRemote) +
           ", \"last_full_verify\": " + jsonString(record.lastFullVerify) + ", \"runs\": {" + runs + "}}\n";
}

} // namespace

int statusCommand(const std::string& backups, bool json) {
    const auto host = os::toHostPath(backups);
    // A backup path that cannot be mapped to the host is judged as an empty record, not reported
    // as an error.
    const StatusRecord record = host ? readStatus(*host) : StatusRecord{};
    const StatusReport report = judgeStatus(record, os::clock().localNow().date, READSTATUSLIMITS());
    if (json) {
        std::fputs(reportJson(record, report).c_str(), stdout);
    } else {
        std::printf("%s: %s\n", levelWord(report.level, false), report.summary.c_str());
        for (const auto& problem : report.problems)
            std::printf("%s\n", problem.c_str());
    }
    // The flush makes sure the report is written out before the caller exits with the level as its
    // status.
    std::fflush(stdout);
    return static_cast<int>(report.level);
}

} // namespace dyx::cli
