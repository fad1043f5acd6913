#include "backup/backup_run.h"

#include "archive/zip_archive.h"
#include "backup/folder_list.h"
#include "backup/media_file.h"
#include "backup/run_messages.h"
#include "core/runtime_error.h"
#include "os/date.h"
#include "os/file_sync.h"
#include "os/win_path.h"
#include "support/messages.h"
#include "support/sounds.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dyx {

namespace {

// Media steps move the archive in blocks this size, with progress after every block.
constexpr std::size_t kBlock = 1024;

const char* const kIncomplete = "Copia incompleta !\r\n\r\nNão use esta copia !";

bool endsWithNet(const std::string& name) {
    const std::string folded = os::foldName(name);
    return folded.size() >= 4 && folded.compare(folded.size() - 4, 4, ".NET") == 0;
}

// The size header of a floppy set, read back from its disk.
bool headerReadsBack(const std::filesystem::path& header, const char* text) {
    os::dropCachedPages(header);
    char back[16] = {};
    std::FILE* f = std::fopen(header.c_str(), "rb");
    const std::size_t n = f ? std::fread(back, 1, sizeof back, f) : 0;
    if (f)
        std::fclose(f);
    return n == 10 && std::memcmp(back, text, 10) == 0;
}

std::string pieceName(int diskNo) {
    const BackupState& s = backupState();
    return s.cDisquete + ":\\" + s.cBakFile + ".B" + os::twoDigits(diskNo);
}

} // namespace

std::vector<std::optional<std::string>> zipListOf(const std::vector<ZipFileEntry>& files) {
    std::vector<std::optional<std::string>> list;
    list.reserve(files.size());
    for (const auto& f : files)
        if (const auto* path = std::get_if<std::string>(&f))
            list.emplace_back(*path);
        else
            list.emplace_back(std::nullopt);
    return list;
}

void MAKEZIPLIST(const std::string& dataFolder, const std::string& mask, bool includeSubfolders) {
    BackupState& s = backupState();
    s.aZipFiles.clear();
    if (includeSubfolders) {
        const auto current = os::currentDrive();
        for (auto& e : SUBDIRECTO(dataFolder, mask)) {
            if (endsWithNet(e.name)) {
                s.aZipFiles.emplace_back(std::move(e));
                continue;
            }
            // The walk names every file with its drive. On the current drive the drive
            // goes, leaving a path relative to the current folder; a data folder on
            // another drive keeps it, or its files would be looked for on this one.
            const bool onCurrent = current && e.name.size() >= 2 && e.name[1] == ':' &&
                                   std::toupper(static_cast<unsigned char>(e.name[0])) == *current;
            s.aZipFiles.emplace_back(onCurrent ? e.name.substr(2) : e.name);
        }
    } else {
        for (auto& e : plainFilesIn(dataFolder, mask)) {
            if (endsWithNet(e.name))
                s.aZipFiles.emplace_back(std::move(e));
            else
                s.aZipFiles.emplace_back(dataFolder + "\\" + e.name);
        }
    }
    s.lKeepPaths = includeSubfolders;
    s.cFiles = dataFolder + "\\" + mask;
}

RunOutcome DOZIPFILES(const std::string& archive, const std::vector<ZipFileEntry>& files, Meter& fileMeter,
                      Meter& totalMeter, Label& label, int nKind, int nLevel) {
    BackupState& s = backupState();
    const double count = static_cast<double>(files.size());
    fileMeter.setTotal(100);
    totalMeter.setTotal(100);
    SYSREFRESH();

    const auto onFile = [&](const std::string& name, int position) {
        totalMeter.set(safeDivide(position * 100.0, count));
        s.cZipName = name;
        label.setText(s.cZipName);
        SYSREFRESH();
    };
    // Called as the bytes pass and, while the threads work, at least every 50 ms: the
    // window stays alive throughout.
    const auto onBytes = [&](std::uint64_t done, std::uint64_t size) {
        fileMeter.set(safeDivide(static_cast<double>(done) * 100.0, static_cast<double>(size)));
        SYSREFRESH();
    };
    const archive::ZipOutcome outcome =
        archive::zipFiles(archive, zipListOf(files), nLevel, onFile, s.lKeepPaths, onBytes);
    s.lastArchiveError = outcome.message;

    if (!outcome) {
        s.nBackupResult = kArchiveFailed;
        SYSREFRESH();
        PLAYSOUND("Error");
        SYSWAIT(0.5);
        return {s.nBackupResult, "", false};
    }
    SYSREFRESH();
    fileMeter.set(0);
    totalMeter.set(100);
    s.cZipName = "";
    label.setText(s.cZipName);
    SYSREFRESH();
    // The media steps give their own feedback; only a local backup ends here.
    if (nKind == kLocal) {
        s.cZipName = "*** TERMINADO ***";
        label.setText(s.cZipName);
        PLAYSOUND("Ok");
        SYSWAIT(0.5);
    }
    s.nBackupResult = kArchiveMade;
    return {s.nBackupResult, "", true};
}

RunOutcome RUNBACKUP(int nKind, const std::string& drive, int nLevel, Meter& oMeter1, Meter& oMeter2,
                     Meter& oMeter3, Label& oName1) {
    BackupState& s = backupState();
    // Today's archive is not deleted first: the writer replaces it only once the new one
    // is complete, so a failed run leaves the morning's backup as it was.
    s.cDisquete = drive;
    // Archives that killed runs were still writing would fill the backup folder's disk.
    const auto cut = s.cZipFile.find_last_of('\\');
    removeWritingLeftovers(cut == std::string::npos ? std::string(".") : s.cZipFile.substr(0, cut));
    const RunOutcome zipped = DOZIPFILES(s.cZipFile, s.aZipFiles, oMeter1, oMeter2, oName1, nKind, nLevel);
    SYSREFRESH();
    // After a failed run the file of that name is an older archive; it is no copy of
    // what the user has just asked for, so it goes to no medium.
    if (!zipped.ok)
        return zipped;
    if (nKind == kRemovable)
        return BACKJAZ(oMeter3);
    if (nKind == kFloppy)
        return FBACKUP(oMeter3);
    return zipped;
}

RunOutcome BACKJAZ(Meter& meter) {
    BackupState& s = backupState();
    RunMessages told;
    const std::string drive = s.cDisquete;
    const std::string target = drive + ":\\Quor\\Backups\\" + s.cBakFile + ".zip";
    SYSREFRESH();
    if (!MSGYESNO("Introduza um disco na unidade " + drive +
                      ":\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação.",
                  " Copiar para disco amovivel"))
        return told.outcome(false);
    SYSREFRESH();
    makeFolderQuietly(drive + ":\\Quor");
    makeFolderQuietly(drive + ":\\Quor\\Backups");
    // Copies that killed runs left half written take room this copy needs.
    removeWritingLeftovers(drive + ":\\Quor\\Backups");

    const double total = static_cast<double>(mediaFileSize(s.cZipFile).value_or(0));
    MediaFile in = MediaFile::openRead(s.cZipFile);
    // The copy grows under a temporary name, so that a disk that fills up or fails holds
    // no half copy under the backup's name, and the previous copy stays until then.
    MediaFile out = MediaFile::createBeside(target);
    char block[kBlock];
    std::uint64_t copied = 0;
    for (;;) {
        const std::size_t n = in.read(block, sizeof block);
        if (n == 0) {
            // The copy counts only once it reads back from the disk as the archive.
            if (in.error() == 0 && in.isOpen() && out.flush() &&
                readsBackAs(out.hostPath(), s.cZipFile, 0, copied) && out.commit()) {
                in.close();
                SYSREFRESH();
                PLAYSOUND("Ok");
                SYSWAIT(0.5);
                return told.outcome(true);
            }
            break;
        }
        const std::size_t written = out.write(block, n);
        copied += written;
        meter.set(std::round(safeDivide(static_cast<double>(copied) * 100.0, total)));
        if (written < n)
            break;
    }
    in.close();
    out.discard();
    SYSREFRESH();
    told.stop(kIncomplete);
    return told.outcome(false);
}

RunOutcome HNEW() {
    BackupState& s = backupState();
    RunMessages told;
    const std::string drive = s.cDisquete + ":";
    for (;;) {
        if (!MSGYESNO("Introduza a disquete Nº " + std::to_string(s.nDiskNo) +
                          "\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação",
                      " Copiar para disquetes"))
            return told.outcome(false);
        SYSWAIT();
        MediaFile probe = MediaFile::create(drive + "temp");
        if (probe.isOpen()) {
            probe.close();
            SYSREFRESH();
            removeMediaFile(drive + "temp");
            for (const auto& file : plainFilesIn(drive, "*.*"))
                removeMediaFile(drive + file.name);
            return told.outcome(true);
        }
        told.stop("Problema: Disquete ausente, não formatada ou protegida !", " ATENÇÃO");
    }
}

RunOutcome FBACKUP(Meter& meter) {
    BackupState& s = backupState();
    RunMessages told;
    const std::uint64_t size = mediaFileSize(s.cZipFile).value_or(0);
    meter.setTotal(static_cast<double>(size));
    meter.set(1);
    s.nDiskNo = 1;
    bool cancelled = false;
    if (!told.step(HNEW()))
        return told.outcome(false);

    MediaFile in = MediaFile::openRead(s.cZipFile);
    MediaFile header = MediaFile::create(s.cDisquete + ":\\" + s.cBakFile + ".B00");
    char sizeText[32];
    std::snprintf(sizeText, sizeof sizeText, "%10llu", static_cast<unsigned long long>(size));
    bool broken = !in.isOpen() || header.write(sizeText, 10) != 10;
    broken = !header.close() || broken || !headerReadsBack(header.hostPath(), sizeText);
    SYSREFRESH();
    MediaFile piece = MediaFile::create(pieceName(s.nDiskNo));
    std::uint64_t pieceStart = 0;
    // A piece counts once it is on its disk and reads back from it as that run of the
    // archive.
    const auto pieceDone = [&](std::uint64_t end) {
        return piece.close() && readsBackAs(piece.hostPath(), s.cZipFile, pieceStart, end - pieceStart);
    };

    char block[kBlock];
    std::uint64_t written = 0;
    while (!broken) {
        const std::size_t n = in.read(block, sizeof block);
        if (n == 0) {
            broken = in.error() != 0;
            break;
        }
        const std::size_t w = piece.write(block, n);
        written += w;
        meter.set(static_cast<double>(written));
        SYSREFRESH();
        if (w == n)
            continue;
        // The disk is full: what did not fit is read again for the next one.
        in.seek(written);
        if (!pieceDone(written)) {
            broken = true;
            break;
        }
        // Two digits name the pieces, so a set ends at disk 99.
        if (s.nDiskNo == 99) {
            broken = true;
            break;
        }
        ++s.nDiskNo;
        if (!told.step(HNEW())) {
            cancelled = true;
            break;
        }
        piece = MediaFile::create(pieceName(s.nDiskNo));
        pieceStart = written;
    }
    in.close();
    // A piece that does not reach the disk whole leaves a set that cannot be restored.
    if (!broken && !cancelled)
        broken = !pieceDone(written);
    else
        piece.close();
    if (broken) {
        SYSREFRESH();
        told.stop(kIncomplete);
    } else if (!cancelled) {
        told.info("Copias terminadas normalmente", " Fazer copias");
    }
    return told.outcome(!broken && !cancelled);
}

} // namespace dyx
