/*
 * Shows a warning box at most once a day for each backup folder whose copies copiesStatus does not
 * report as well, and remembers the day in a small text file. daysWarned reads that file into a
 * map from folder to day. rememberDay rereads the map, sets one folder's day and rewrites the
 * whole file. warnAboutCopies maps the Windows folder to a host path, checks the status and
 * today's entry, then shows the box and records the day.
 */
#include "app/copies_warning.h"

#include "backup/history.h"
#include "os/clock.h"
#include "os/win_path.h"
#include "support/messages.h"

#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// The days the box was shown, by backup folder: a line "2026-12-13 /srv/dyx/Baks" each.
std::map<std::string, std::string> daysWarned(const fs::path& memory) {
    std::map<std::string, std::string> days;
    std::ifstream in(memory);
    // The line is split at its first space, so a folder containing spaces stays whole. A line
    // without a space is skipped, and a later line for the same folder wins. A file that cannot be
    // opened gives an empty map.
    for (std::string line; std::getline(in, line);)
        if (const auto blank = line.find(' '); blank != std::string::npos)
            days[line.substr(blank + 1)] = line.substr(0, blank);
    return days;
}

void rememberDay(const fs::path& memory, const std::string& folder, const std::string& day) {
    std::map<std::string, std::string> days = daysWarned(memory);
    days[folder] = day;
    std::error_code ec;
    fs::create_directories(memory.parent_path(), ec);
    // The map is written to "<memory>.new" and renamed over the file, so the other folders' days
    // are rewritten with it. Errors are caught in ec and not reported.
    const fs::path temp = memory.string() + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [where, when] : days)
            out << when << ' ' << where << '\n';
    }
    fs::rename(temp, memory, ec);
}

} // namespace

bool warnAboutCopies(const std::string& backupFolder, const fs::path& memory) {
    const auto host = os::toHostPath(backupFolder);
    if (!host)
        return false;
    const StatusReport report = copiesStatus(backupFolder);
    // The key is the absolute, lexically normalised host path, so different spellings of one
    // folder share one day.
    const std::string folder = fs::absolute(*host).lexically_normal().string();
    if (report.level == StatusReport::Well ||
        daysWarned(memory)[folder] == os::clock().localNow().date.toIso())
        return false;
    std::string text = "Atenção às copias de segurança desta pasta de dados:";
    for (const auto& problem : report.problems)
        text += "\r\n\r\n - " + problem;
    if (report.level == StatusReport::Critical)
        MSGSTOP(text, " Copias de segurança");
    else
        MSGALERT(text, " Copias de segurança");
    // The day is recorded only after a box was shown.
    rememberDay(memory, folder, os::clock().localNow().date.toIso());
    return true;
}

} // namespace dyx
