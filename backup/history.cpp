/*
 * Manages the dated ZIP copies in the backup folder and the backup preferences kept in the profile
 * section. Dated copies are ZIP files whose names start with a digit. They are listed newest first
 * by descending name, labelled from the name's first eight characters, checked against their own
 * directory and pruned to a count. Preferences and status limits are read with defaults and
 * clamped to the ranges the dialog's lists need.
 */
#include "backup/history.h"

#include "archive/zip_directory.h"
#include "archive/zip_verify.h"
#include "backup/backup_state.h"
#include "backup/folder_list.h"
#include "backup/media_file.h"
#include "os/clock.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/profile.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace dyx {

namespace {

const char* const kSection = "Seguranças";
const char* const kCopiesKey = "Total de copias locais.......";
constexpr int kDefaultCopies = 5;

// The names of the backup folder's ZIP files, in descending text order.
std::vector<std::string> zipNamesNewestFirst(const std::string& backupFolder) {
    std::vector<std::string> names;
    for (const auto& file : plainFilesIn(backupFolder, "*.ZIP"))
        names.push_back(file.name);
    // For names that begin with a fixed-width year, month and day, descending text order puts the
    // newest copy first.
    std::sort(names.begin(), names.end(), std::greater<>());
    return names;
}

// Two file names, the same on a disk that ignores letter case.
bool sameFileName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Characters are cast to unsigned char because toupper is undefined for negative
               // values other than EOF.
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool isDatedCopy(const std::string& name) {
    // Only names beginning with a digit count as dated copies, so other ZIP files in the folder
    // are neither listed nor pruned.
    return !name.empty() && name.front() >= '0' && name.front() <= '9';
}

int readNumber(const char* key, int defaultValue) {
    return static_cast<int>(NINI_READ(kSection, key, defaultValue));
}

// How many dated copies to keep. A value without a digit is a slip of the keyboard, not
// an order to keep none: it reads as the default.
int copiesToKeep() {
    const int kept = readNumber(kCopiesKey, kDefaultCopies);
    // The raw text is read again only to test for a digit. Example: '3' keeps 3, while 'abc' falls
    // back to 5, as does a missing key.
    const Value text = INI_READ(kSection, kCopiesKey, Value(std::to_string(kDefaultCopies)), Value(), false);
    const bool digits = text.isText() && std::any_of(text.text().begin(), text.text().end(),
                                                     [](unsigned char c) { return c >= '0' && c <= '9'; });
    return digits ? kept : kDefaultCopies;
}

} // namespace

std::string datedCopyLabel(const std::string& fileName) {
    const auto part = [&](std::size_t from, std::size_t count) {
        // A part that starts past the end of the name is empty; example: '12345' gives 'Copia em
        // 1234/5/'.
        return from < fileName.size() ? fileName.substr(from, count) : std::string();
    };
    return "Copia em " + part(0, 4) + "/" + part(4, 2) + "/" + part(6, 2);
}

std::vector<std::string> datedCopyNames(const std::string& backupFolder) {
    std::vector<std::string> names;
    for (auto& name : zipNamesNewestFirst(backupFolder))
        if (isDatedCopy(name))
            names.push_back(std::move(name));
    return names;
}

std::vector<std::string> LISTCOPIES(const std::string& backupFolder) {
    std::vector<std::string> labels;
    for (const auto& name : datedCopyNames(backupFolder))
        labels.push_back(datedCopyLabel(name));
    return labels;
}

std::optional<std::string> copyDamage(const std::string& archive) {
    const auto host = os::toHostPath(archive);
    if (!host)
        return "caminho sem unidade: " + archive;
    const archive::ZipDirectory directory = archive::readZipDirectory(*host);
    if (!directory.ok())
        return directory.error;
    std::vector<archive::PackedEntry> expected;
    expected.reserve(directory.records.size());
    for (const auto& record : directory.records)
        expected.push_back({record.name, record.size, record.crc, {}, {}});
    return archive::zipReadBack(*host, expected);
}

void PRUNECOPIES(const std::string& backupFolder, int keep, const std::string& justMade) {
    // Whatever the setting says, the newest copy and the one just made stay: for a backup
    // on the local disk they are the only copy there is.
    keep = std::max(keep, 1);
    int counted = 0;
    for (const auto& name : zipNamesNewestFirst(backupFolder))
        if (isDatedCopy(name) && ++counted > keep && !sameFileName(name, justMade))
            removeMediaFile(backupFolder + "\\" + name);
}

BackupPrefs READPREFS() {
    const auto drive = os::currentDrive();
    // Example: running on drive C gives position 4 by default; with no current drive, the default
    // is 1.
    const int removableDefault = drive ? *drive - 'A' + 2 : 1;
    BackupPrefs p;
    p.nCopies = copiesToKeep();
    p.nKind = readNumber("Operação por defeito.........", 3);
    p.nFloppy = readNumber("Unidade de disquetes.........", 1);
    p.nRemovable = readNumber("Unidade amovivel.............", removableDefault);
    p.nLevel = readNumber("Factor de compressão...(1..9)", 6);
    p.lXPLook = readNumber("Interface XP.................", 0) == 1;

    // The dialog takes these as positions in its lists; one that points past a list
    // would select nothing, so it gets the nearest position that exists.
    const int drivesCount = std::max(1, static_cast<int>(ADRIVES().size()));
    p.nKind = std::clamp(p.nKind, 1, 3);
    p.nFloppy = std::clamp(p.nFloppy, 1, 2);
    p.nRemovable = std::clamp(p.nRemovable, 1, drivesCount);
    p.nLevel = std::clamp(p.nLevel, 1, 9);
    return p;
}

void SAVEPREFS(int nKind, int nFloppy, int nRemovable) {
    // Only the kind and drive positions are written; the copies to keep, compression level and
    // look are read but never saved here.
    NINI_WRITE(kSection, "Operação por defeito.........", nKind);
    NINI_WRITE(kSection, "Unidade de disquetes.........", nFloppy);
    NINI_WRITE(kSection, "Unidade amovivel.............", nRemovable);
}

StatusLimits READSTATUSLIMITS() {
    StatusLimits limits;
    limits.localDays = readNumber("Aviso sem copia local (dias).", limits.localDays);
    limits.offsiteDays = readNumber("Aviso sem copia fora (dias)..", limits.offsiteDays);
    return limits;
}

StatusReport copiesStatus(const std::string& backupFolder) {
    const auto host = os::toHostPath(backupFolder);
    const StatusRecord record = host ? readStatus(*host) : StatusRecord{};
    // Without a host path, an empty record is judged against today's date.
    return judgeStatus(record, os::clock().localNow().date, READSTATUSLIMITS());
}

std::string statusLine(const StatusReport& report) {
    if (report.level == StatusReport::Well || report.problems.empty())
        return report.summary;
    // Critical problems get an upper-case prefix, and only the first problem is shown.
    return (report.level == StatusReport::Critical ? "ATENÇÃO: " : "Atenção: ") + report.problems.front();
}

int LASTBACKUPRESULT(bool reset) {
    BackupState& s = backupState();
    const int result = s.nBackupResult;
    // Reading with reset clears the result, so each run's outcome is reported only once.
    if (reset)
        s.nBackupResult = kNoResult;
    return result;
}

void BACKUPRESET() {
    backupState().nBackupResult = kNoResult;
}

} // namespace dyx
