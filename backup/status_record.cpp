/*
 * Keeps a small ini-style record in the backup folder. It holds the latest run of each kind and
 * the newest local and off-site copies, and is used to judge how current the copies are. recordRun
 * takes an exclusive lock on a separate lock file, then reads the record, rebuilding from the
 * folder when it is unreadable. It then sets the run, refreshes the newest copies, and writes
 * through a temporary file renamed into place. readStatus reads without the lock. judgeStatus
 * turns a record and today's date into a level, ordered problems and a one-line summary.
 */
#include "backup/status_record.h"

#include "archive/temp_names.h"
#include "backup/offsite_copies.h"
#include "os/clock.h"
#include "os/file_lock.h"
#include "os/file_sync.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// The record, and the file whose lock makes its writers take turns.
fs::path recordFile(const fs::path& folder) {
    return folder / "Dyx_Stat.Txt";
}
// The lock lives in its own file, so the record can be replaced by a rename while the lock stays
// held on a file that is never replaced.
fs::path lockFile(const fs::path& folder) {
    return folder / "Dyx_Stat.Lck";
}

struct KindName {
    RunKind kind;
    const char* section; ///< in the record
    const char* words;   ///< in what the office is told
};
// This order is the order of the sections when written and of the failures in judgeStatus.
// lastRun's ties also go to the later entry.
constexpr KindName kKinds[] = {
    {RunKind::Backup, "backup", "copia de segurança"},
    {RunKind::Restore, "restore", "reposição"},
    {RunKind::Verify, "verify", "verificação das copias"},
    {RunKind::Offsite, "offsite", "copia fora do escritório"},
};

// A value on one line: line breaks become blanks.
std::string oneLine(std::string text) {
    // A line break inside a value would start a line without "=", which makes parse reject the
    // whole record.
    std::replace(text.begin(), text.end(), '\n', ' ');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

std::string trimmed(const std::string& text) {
    const auto from = text.find_first_not_of(" \t");
    const auto to = text.find_last_not_of(" \t\r");
    return from == std::string::npos ? std::string() : text.substr(from, to - from + 1);
}

// "section" → "key" → value, as the record's lines give them; nothing when a line is not
// a section, a key = value or blank.
std::optional<std::map<std::string, std::map<std::string, std::string>>> parse(std::istream& in) {
    // A key before any section header fails the parse. A repeated key keeps its last value, and
    // repeated sections merge.
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::string section;
    for (std::string line; std::getline(in, line);) {
        line = trimmed(line);
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            // "[]" gives an empty section name, after which any key line fails the parse.
            section = line.substr(1, line.size() - 2);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || section.empty())
            return std::nullopt;
        sections[section][trimmed(line.substr(0, eq))] = trimmed(line.substr(eq + 1));
    }
    return sections;
}

std::string newestDatedCopy(const fs::path& folder) {
    std::string newest;
    std::error_code ec;
    // An unreadable folder sets ec and ends the loop, giving "".
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (const std::string name = e.path().filename().string();
            isDatedCopyName(name) && e.is_regular_file(ec))
            newest = std::max(newest, name);
    return newest;
}

std::string newestProvenOffsite(const fs::path& folder) {
    std::string newest;
    for (const auto& [name, proof] : offsiteProofs(folder))
        newest = std::max(newest, name);
    return newest;
}

std::optional<StatusRecord> readRecordFile(const fs::path& folder) {
    std::ifstream in(recordFile(folder));
    // A missing file, a malformed line, no [copies] section, or a run section without "when" all
    // give nothing. readStatus then rebuilds the record from the folder.
    if (!in)
        return std::nullopt;
    const auto sections = parse(in);
    if (!sections || !sections->count("copies"))
        return std::nullopt;
    const auto value = [&](const std::string& section, const std::string& key) {
        const auto s = sections->find(section);
        if (s == sections->end())
            return std::string();
        const auto v = s->second.find(key);
        return v == s->second.end() ? std::string() : v->second;
    };
    StatusRecord r;
    for (const KindName& k : kKinds) {
        if (!sections->count(k.section))
            continue;
        RunRecord run;
        run.when = value(k.section, "when");
        run.station = value(k.section, "station");
        // Any result other than exactly "ok" counts as a failure.
        run.good = value(k.section, "result") == "ok";
        // A missing or non-numeric code reads as 0.
        run.code = std::atoi(value(k.section, "code").c_str());
        run.message = value(k.section, "message");
        if (run.when.empty())
            return std::nullopt;
        r.run(k.kind) = run;
    }
    r.newestLocal = value("copies", "newest_local");
    r.newestOffsite = value("copies", "newest_offsite");
    r.offsiteRemote = value("copies", "offsite_remote");
    r.lastFullVerify = value("copies", "last_full_verify");
    return r;
}

std::string recordText(const StatusRecord& r) {
    std::ostringstream out;
    out << "; O estado das copias desta pasta: escrito por cada copia, reposição e verificação.\n"
        << "[copies]\nnewest_local = " << r.newestLocal << "\nnewest_offsite = " << r.newestOffsite
        << "\noffsite_remote = " << r.offsiteRemote << "\nlast_full_verify = " << r.lastFullVerify << "\n";
    // Only the runs the record holds get a section. Station and message are flattened, "when" is
    // written as it is.
    for (const KindName& k : kKinds)
        if (const auto& run = r.run(k.kind))
            out << "[" << k.section << "]\nwhen = " << run->when << "\nstation = " << oneLine(run->station)
                << "\nresult = " << (run->good ? "ok" : "failed") << "\ncode = " << run->code
                << "\nmessage = " << oneLine(run->message) << "\n";
    return out.str();
}

// Writes the record beside its place, flushes it and renames it there.
bool writeRecord(const fs::path& folder, const StatusRecord& r) {
    fs::path temp;
    // Writing beside the record and renaming means a reader sees the whole old record or the whole
    // new one. fsync before the rename makes the renamed file hold its text.
    const int fd = archive::createTemporaryBeside(recordFile(folder), archive::TempKind::Writing, temp);
    if (fd < 0)
        return false;
    const std::string text = recordText(r);
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    std::error_code ec;
    if (written)
        fs::rename(temp, recordFile(folder), ec);
    // On any failure the temporary file is removed and the old record stays untouched.
    if (!written || ec) {
        fs::remove(temp, ec);
        return false;
    }
    // Syncing the folder makes the rename itself last across a crash.
    os::syncFolder(folder);
    return true;
}

// The lock of the record, held while it lives.
class RecordLock {
public:
    explicit RecordLock(const fs::path& folder)
        : fd_(::open(lockFile(folder).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        // One byte at offset 0 is locked, waiting for any other writer. If open fails, taken stays
        // false and recordRun gives up.
        taken_ = fd_ >= 0 && os::lockRangeWait(fd_, 0, 1, os::LockKind::Exclusive).taken();
    }
    ~RecordLock() {
        // The range is unlocked only when it was taken, but the descriptor is closed whenever it
        // opened.
        if (fd_ >= 0) {
            if (taken_)
                os::unlockRange(fd_, 0, 1);
            ::close(fd_);
        }
    }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    bool taken() const { return taken_; }

private:
    int fd_;
    bool taken_ = false;
};

// The date a dated copy's name gives; empty for any other name.
os::Date dateOfCopy(const std::string& name) {
    // An empty Date is what judgeStatus reads as "no proven copy".
    if (!isDatedCopyName(name))
        return {};
    return os::Date(std::stoi(name.substr(0, 4)), std::stoi(name.substr(4, 2)), std::stoi(name.substr(6, 2)));
}

std::string ago(std::int64_t days) {
    // A copy dated after today also reads "hoje".
    if (days <= 0)
        return "hoje";
    return days == 1 ? "há 1 dia" : "há " + std::to_string(days) + " dias";
}

} // namespace

std::optional<RunRecord>& StatusRecord::run(RunKind kind) {
    switch (kind) {
    case RunKind::Backup:
        return backup;
    case RunKind::Restore:
        return restore;
    case RunKind::Verify:
        return verify;
    // Offsite is the only kind left after the three cases above.
    default:
        return offsite;
    }
}

const std::optional<RunRecord>& StatusRecord::run(RunKind kind) const {
    // Reuses the non-const switch; nothing is modified through it.
    return const_cast<StatusRecord*>(this)->run(kind);
}

const RunRecord* StatusRecord::lastRun() const {
    const RunRecord* last = nullptr;
    for (const KindName& k : kKinds)
        // Ties go to the later kind: a backup's off-site copy ends after the backup.
        if (const auto& r = run(k.kind); r && (!last || r->when >= last->when))
            last = &*r;
    return last;
}

StatusRecord readStatus(const fs::path& backupFolder) {
    std::optional<StatusRecord> read = readRecordFile(backupFolder);
    // An unreadable record starts empty and is marked rebuilt.
    StatusRecord r = read ? *read : StatusRecord{};
    r.rebuilt = !read;
    // The copies are what the folder holds now: one deleted by hand is not counted on.
    std::error_code ec;
    // A recorded newest copy that is no longer in the folder is replaced by a fresh scan.
    if (r.newestLocal.empty() || !fs::exists(backupFolder / r.newestLocal, ec))
        r.newestLocal = newestDatedCopy(backupFolder);
    // The off-site copy is only filled when empty; the folder is not checked for it.
    if (r.newestOffsite.empty())
        r.newestOffsite = newestProvenOffsite(backupFolder);
    return r;
}

bool recordRun(const fs::path& backupFolder, RunKind kind, RunRecord run,
               const std::function<void(StatusRecord&)>& change) {
    const RecordLock lock(backupFolder);
    // Without the lock nothing is written, so two writers never interleave their read and rewrite.
    if (!lock.taken())
        return false;
    StatusRecord r = readStatus(backupFolder);
    r.run(kind) = std::move(run);
    // The local copy is always rescanned. The off-site one keeps the later of recorded and proven,
    // so it never goes back.
    r.newestLocal = newestDatedCopy(backupFolder);
    r.newestOffsite = std::max(r.newestOffsite, newestProvenOffsite(backupFolder));
    // change runs last, so it can override anything set above.
    if (change)
        change(r);
    return writeRecord(backupFolder, r);
}

std::string stationName() {
    char name[256] = {};
    // One byte is left out of the size so the buffer stays zero-terminated even if the name is cut
    // short. A failure or empty name gives "?".
    if (::gethostname(name, sizeof name - 1) != 0 || !*name)
        return "?";
    return name;
}

RunRecord runNow(bool good, int code, std::string message) {
    return {os::minuteStamp(os::clock().localNow()), stationName(), good, code, std::move(message)};
}

StatusReport judgeStatus(const StatusRecord& r, const os::Date& today, const StatusLimits& limits) {
    StatusReport report;
    // The grave problems come first, each kind in the order found.
    std::size_t grave = 0;
    // Critical problems go in at position grave, which then grows, and warnings go at the end.
    // Warning W, then criticals C1 and C2, gives [C1, C2, W]. The level is the highest raised.
    const auto raise = [&](StatusReport::Level level, std::string problem) {
        report.level = std::max(report.level, level);
        const auto at =
            level == StatusReport::Critical ? report.problems.begin() + grave++ : report.problems.end();
        report.problems.insert(at, std::move(problem));
    };
    const os::Date local = dateOfCopy(r.newestLocal);
    if (local.empty())
        raise(StatusReport::Critical,
              "Não há nenhuma copia de segurança provada. Faça uma copia hoje (Cópias de segurança, ou "
              "dyxbackup backup no servidor).");
    else if (today.days() - local.days() > limits.localDays)
        raise(StatusReport::Warning, "A copia de segurança mais recente é de " + local.toIso() + ", " +
                                         ago(today.days() - local.days()) + ". Faça uma copia hoje.");
    // A failed run of any kind that makes or checks the copies, whatever came after it; a
    // failed restore while it is the last run.
    const RunRecord* last = r.lastRun();
    for (const KindName& k : kKinds) {
        const auto& run = r.run(k.kind);
        // A failed restore counts only while it is the last run, so a later run of any kind clears
        // it. Other kinds count whenever their own last run failed.
        if (run && !run->good && (&*run == last || k.kind != RunKind::Restore))
            raise(StatusReport::Critical, "A última " + std::string(k.words) + " (" + run->when + ", em " +
                                              run->station + ") falhou: " + run->message +
                                              ". Veja o que a impediu e faça-a de novo.");
    }
    const os::Date offsite = dateOfCopy(r.newestOffsite);
    // Off-site checks run only when an off-site remote is recorded.
    if (!r.offsiteRemote.empty()) {
        if (offsite.empty())
            raise(StatusReport::Warning, "Ainda não há nenhuma copia provada fora do escritório, em " +
                                             r.offsiteRemote + ". Veja dyxbackup offsite push no servidor.");
        else if (today.days() - offsite.days() > limits.offsiteDays)
            raise(StatusReport::Warning, "A copia fora do escritório mais recente, em " + r.offsiteRemote +
                                             ", é de " + offsite.toIso() + ", " +
                                             ago(today.days() - offsite.days()) +
                                             ". Veja dyxbackup offsite push no servidor.");
    }

    std::string line = local.empty()
                           ? "Sem copias provadas"
                           : "Última copia: " + local.toIso() + " (" + ago(today.days() - local.days()) + ")";
    if (!r.offsiteRemote.empty())
        line += offsite.empty() ? "; fora do escritório: nenhuma"
                                : "; fora do escritório: " + offsite.toIso() + " (" +
                                      ago(today.days() - offsite.days()) + ")";
    // The summary ends with the last run of any kind, good or failed.
    if (last)
        line += std::string("; última execução: ") + (last->good ? "correu bem" : "FALHOU") + " (" +
                last->when + ")";
    report.summary = line + ".";
    return report;
}

} // namespace dyx
