#include "backup/restore_run.h"

#include "archive/temp_names.h"
#include "archive/zip_archive.h"
#include "backup/media_file.h"
#include "backup/run_messages.h"
#include "core/runtime_error.h"
#include "os/date.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/messages.h"
#include "support/sounds.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx {

namespace {

constexpr std::size_t kBlock = 1024;
const char* const kCaption = " Repor copias";

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string currentDriveLetter() {
    const auto letter = os::currentDrive();
    return letter ? std::string(1, *letter) : std::string();
}

// The numeric value of a text as the header holds it: leading blanks, then digits.
std::uint64_t numberIn(const std::string& text) {
    std::size_t i = text.find_first_not_of(' ');
    std::uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return n;
}

std::string transferInPath() {
    const BackupState& s = backupState();
    return s.cPath + s.cBakFile + ".ZIP";
}

// Sets the current folder back when the extraction is over, however it ends.
class CurrentFolderKeeper {
public:
    CurrentFolderKeeper() { saved_ = fs::current_path(ec_); }
    ~CurrentFolderKeeper() {
        if (!ec_)
            fs::current_path(saved_, ec_);
    }

private:
    fs::path saved_;
    std::error_code ec_;
};

// Whole megabytes for the room message: what is needed rounded up, what is free down.
std::string megabytes(std::uint64_t bytes, bool up) {
    constexpr std::uint64_t kMb = 1024 * 1024;
    return std::to_string(up ? (bytes + kMb - 1) / kMb : bytes / kMb);
}

// Removes what a killed restore left behind in the folders it writes: files waiting to
// go in, working files set aside, a journal being written. Only our own names, and only
// once no interrupted restore is waiting to be settled.
void removeRestoreLeftovers(const std::string& target, const std::string& journalFolder) {
    const unsigned kinds = archive::kindBit(archive::TempKind::Staged) |
                           archive::kindBit(archive::TempKind::SetAside) |
                           archive::kindBit(archive::TempKind::Writing);
    if (const auto host = os::toHostPath(target))
        archive::removeLeftovers(*host, true, kinds);
    if (const auto host = os::toHostPath(journalFolder))
        archive::removeLeftovers(*host, false, kinds);
}

// Settles a restore that a stopped program left half done, telling the user by `told`;
// see settleInterruptedRestore.
bool settle(bool atStart, RunMessages& told) {
    const std::string ending = atStart ? "\r\n\r\nO programa irá agora ser encerrado !" : "";
    const archive::RecoveryOutcome settled = archive::recoverUnzip(FULLDIR());
    switch (settled.kind) {
    case archive::RecoveryOutcome::Nothing:
        return true;
    case archive::RecoveryOutcome::Finished:
        told.info("A reposição de copias que foi interrompida foi concluída.\r\n\r\n"
                  "Os ficheiros de trabalho são todos os da copia reposta.",
                  kCaption);
        return true;
    case archive::RecoveryOutcome::Undone:
        told.info("A reposição de copias que foi interrompida foi anulada.\r\n\r\n"
                  "Os ficheiros de trabalho ficaram todos como estavam antes dela.",
                  kCaption);
        return true;
    case archive::RecoveryOutcome::InUse:
        told.stop("Está a decorrer uma reposição de copias noutro posto.\r\n\r\n"
                  "Aguarde que termine e volte a tentar." +
                      ending,
                  kCaption);
        return false;
    case archive::RecoveryOutcome::Unreadable:
        told.stop(
            std::string("Uma reposição de copias foi interrompida, mas o seu registo (") +
                archive::kUnzipJournalName +
                ") está danificado e não pode ser lido.\r\n\r\n"
                "Nenhum ficheiro de trabalho foi alterado. Contacte a assistência técnica antes de voltar "
                "a usar os ficheiros de trabalho." +
                ending,
            kCaption);
        return false;
    case archive::RecoveryOutcome::Failed:
        told.stop(
            "Uma reposição de copias foi interrompida e não foi possivel concluí-la ou anulá-la "
            "agora.\r\n\r\nVerifique se os ficheiros de trabalho não estão protegidos ou em uso e volte a "
            "iniciar o programa." +
                ending,
            kCaption);
        return false;
    }
    return false;
}

} // namespace

const std::vector<std::string>& restorePatterns() {
    static const std::vector<std::string> patterns{"*.dbf", "*.cdx", "*.fpt", "*.ini", "*.txt"};
    return patterns;
}

std::string transferArchive(const std::string& backupFolder) {
    return backupFolder + "\\" + backupState().cBakFile + ".ZIP";
}

std::string sourceArchive(const std::string& label, const std::string& backupFolder) {
    if (label.rfind("Copia em", 0) != 0)
        return transferArchive(backupFolder);
    const auto part = [&](std::size_t from, std::size_t count) {
        return from < label.size() ? label.substr(from, count) : std::string();
    };
    return backupFolder + "\\" + part(9, 4) + part(14, 2) + part(17, 2) + ".ZIP";
}

std::optional<std::string> absoluteDataFolder(const std::string& folder) {
    const std::string drive = currentDriveLetter();
    const std::string here = drive + ":\\" + os::currentFolder();
    if (folder.size() < 2)
        return drive + ":" + folder;
    if (folder[1] == ':')
        return folder;
    if (folder.rfind(".\\", 0) == 0)
        return here + folder.substr(1);
    if (folder.rfind("\\\\", 0) == 0)
        return std::nullopt;
    if (folder.front() == '\\')
        return here + folder;
    return here + "\\" + folder;
}

RunOutcome RUNRESTORE(int position, const std::string& label, const std::string& drive,
                      const std::string& backupFolder, const std::string& dataFolder, Meter& oMeter4,
                      Meter& oMeter5, Meter& oMeter6, Label& oName2,
                      const std::function<void()>& lockDialog) {
    BackupState& s = backupState();
    RunMessages told;
    kit().playWave("SD_Error", false);
    if (!MSGNOYES(
            "A REPOSIÇÃO DE COPIAS DE SEGURANÇA\r\nSUBSTITUI OS FICHEIROS DE TRABALHO\r\nPELOS FICHEIROS QUE "
            "ESTÃO NA COPIA.\r\n\r\nTEM A CERTEZA QUE QUER CONTINUAR ?",
            "CONFIRMA A REPOSIÇÃO DE COPIAS ?")) {
        kit().beep(Beep::Default);
        return told.outcome(false);
    }
    if (lockDialog)
        lockDialog();
    s.cDisquete = drive;
    if (position == 2)
        told.step(RESTJAZ(backupFolder, oMeter4));
    else if (position == 1)
        told.step(FRESTORE(backupFolder, oMeter4));
    if (s.lRepOk)
        told.step(DOUNZIPFILES(label, oMeter5, oMeter6, oName2, position, dataFolder, backupFolder));
    return told.outcome(true);
}

RunOutcome RESTJAZ(const std::string& backupFolder, Meter& meter) {
    BackupState& s = backupState();
    RunMessages told;
    const std::string drive = s.cDisquete;
    const std::string source = drive + ":\\Quor\\Backups\\" + s.cBakFile + ".zip";
    const std::string target = transferArchive(backupFolder);
    const char* const caption = " Repor copias do disco amovivel";
    SYSREFRESH();
    if (!MSGYESNO("Introduza um disco na unidade " + drive +
                      ":\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação.",
                  caption)) {
        s.lRepOk = false;
        return told.outcome(s.lRepOk);
    }
    SYSREFRESH();
    if (!mediaFileExists(source)) {
        told.stop("O ficheiro " + os::foldName(source) +
                      " não foi encontrado\r\n\r\nReposição incompleta !!!   Não use esta copia !!!",
                  caption);
        s.lRepOk = false;
        return told.outcome(s.lRepOk);
    }
    SYSREFRESH();
    const double total = static_cast<double>(mediaFileSize(source).value_or(0));
    MediaFile in = MediaFile::openRead(source);
    MediaFile out = MediaFile::create(target);
    char block[kBlock];
    std::uint64_t copied = 0;
    bool complete = false;
    for (;;) {
        const std::size_t n = in.read(block, sizeof block);
        if (n == 0) {
            // A disk that cannot be read to its end gives no usable copy either.
            complete = in.error() == 0 && in.isOpen();
            break;
        }
        const std::size_t written = out.write(block, n);
        copied += written;
        meter.set(std::round(safeDivide(static_cast<double>(copied) * 100.0, total)));
        if (written < n)
            break;
    }
    in.close();
    complete = out.close() && complete;
    if (!complete) {
        SYSREFRESH();
        told.stop("Reposição incompleta !\r\n\r\nNão use esta copia !", kCaption);
        s.lRepOk = false;
    }
    return told.outcome(s.lRepOk);
}

RunOutcome FRESTORE(const std::string& backupFolder, Meter& meter) {
    BackupState& s = backupState();
    RunMessages told;
    const std::string folder = trimmed(backupFolder);
    // A backup folder that names its drive already is taken as it is; "C:" before it
    // would make a path that leads nowhere.
    s.cPath = (folder.size() >= 2 && folder[1] == ':' ? folder : currentDriveLetter() + ":" + folder) + "\\";
    s.nDiskNo = 1;
    s.nBytesCop = 0;
    s.nBytesTot = 0;
    {
        MediaFile made = MediaFile::create(transferInPath());
        if (!made.isOpen()) {
            told.stop("Não foi possivel criar o ficheiro de destino !", " ATENÇÃO");
            s.lRepOk = false;
            return told.outcome(s.lRepOk);
        }
        made.close();
    }
    SYSREFRESH();
    for (;;) {
        if (!MSGYESNO("Introduza a disquete Nº " + std::to_string(s.nDiskNo) +
                          "\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação",
                      " Repor copias da disquete")) {
            s.lRepOk = false;
            break;
        }
        SYSREFRESH();
        const std::string piece = s.cDisquete + ":\\" + s.cBakFile + ".B" + os::twoDigits(s.nDiskNo);
        if (!mediaFileExists(piece)) {
            told.stop("Essa disquete não é uma copia de\r\nsegurança ou está fora de ordem", " ATENÇÃO");
            continue;
        }
        if (s.nDiskNo == 1) {
            std::string header(10, ' ');
            MediaFile in = MediaFile::openRead(s.cDisquete + ":\\" + s.cBakFile + ".B00");
            in.read(header.data(), header.size());
            s.nBytesTot = numberIn(header);
            SYSREFRESH();
            meter.setTotal(static_cast<double>(s.nBytesTot));
            meter.set(1);
        }
        if (told.step(HREST(meter)))
            break;
        ++s.nDiskNo;
    }
    if (s.nBytesCop != s.nBytesTot) {
        s.lRepOk = false;
        removeMediaFile(transferInPath());
    }
    return told.outcome(s.lRepOk);
}

RunOutcome HREST(Meter& meter) {
    BackupState& s = backupState();
    RunMessages told;
    bool finished = false;
    MediaFile out = MediaFile::openAppend(transferInPath());
    MediaFile in = MediaFile::openRead(s.cDisquete + ":\\" + s.cBakFile + ".B" + os::twoDigits(s.nDiskNo));
    char block[kBlock];
    for (;;) {
        const std::size_t n = in.read(block, sizeof block);
        // A piece that cannot be read to its end is a drive error as much as a failed write.
        const int readError = n == 0 ? in.error() : 0;
        std::size_t written = 0;
        if (n > 0) {
            written = out.write(block, n);
            s.nBytesCop += written;
            meter.set(static_cast<double>(s.nBytesCop));
            SYSREFRESH();
        }
        if (written < n || readError) {
            char code[8];
            std::snprintf(code, sizeof code, "%3d", readError ? readError : out.error());
            told.stop(std::string("Erro de acesso à unidade ") + code);
            finished = true;
            s.lRepOk = false;
            break;
        }
        if (n == 0)
            break;
    }
    in.close();
    out.close();
    if (s.nBytesCop == s.nBytesTot && s.nBytesCop > 0)
        finished = true;
    return told.outcome(finished);
}

RunOutcome DOUNZIPFILES(const std::string& label, Meter& fileMeter, Meter& totalMeter, Label& nameLabel,
                        int position, const std::string& dataFolder, const std::string& backupFolder) {
    BackupState& s = backupState();
    RunMessages told;
    CurrentFolderKeeper keeper;
    // A restore that a stopped program left half done is settled before another begins;
    // its journal lies in the program folder, whatever the data folder.
    const std::string journalFolder = FULLDIR();
    if (!settle(false, told))
        return told.outcome(false);
    const std::string archive = sourceArchive(label, backupFolder);
    if (!mediaFileExists(archive)) {
        told.stop("Ficheiro " + archive + " não encontrado", kCaption);
        return told.outcome(false);
    }
    const auto data = absoluteDataFolder(dataFolder);
    if (!data) {
        SYSREFRESH();
        PLAYSOUND("Error");
        SYSWAIT(0.5);
        told.stop("Não é possivel repor cópias de pastas 'UNC'\r\n\r\n   Por exemplo: \\\\Server\\User",
                  kCaption);
        return told.outcome(false);
    }

    SYSREFRESH();
    const double count = static_cast<double>(archive::zipEntryCount(archive).value_or(0));
    SYSREFRESH();
    fileMeter.setTotal(100);
    totalMeter.setTotal(100);
    int counter = 0;
    const auto onEntry = [&](const std::string& name, int) {
        ++counter;
        totalMeter.set(safeDivide(counter * 100.0, count));
        s.cUnzipName = name;
        nameLabel.setText(s.cUnzipName);
        SYSREFRESH();
    };
    // Called as the bytes pass and, while the threads work, at least every 50 ms: the
    // window stays alive throughout.
    const auto onBytes = [&](std::uint64_t done, std::uint64_t size) {
        fileMeter.set(safeDivide(static_cast<double>(done) * 100.0, static_cast<double>(size)));
        SYSREFRESH();
    };
    const std::string target = s.lKeepPaths ? FULLDIR() : *data;
    removeRestoreLeftovers(target, journalFolder);
    const archive::ZipOutcome outcome = archive::unzipFiles(archive, onEntry, s.lKeepPaths, target,
                                                            restorePatterns(), onBytes, journalFolder);
    s.lastArchiveError = outcome.message;

    if (outcome.noRoom) {
        s.nBackupResult = kRestoreFailed;
        SYSREFRESH();
        PLAYSOUND("Error");
        SYSWAIT(0.5);
        told.stop("Não há espaço livre suficiente no disco para repor esta copia.\r\n\r\nSão precisos " +
                      megabytes(outcome.bytesNeeded, true) + " MB e estão livres " +
                      megabytes(outcome.bytesAvailable, false) +
                      " MB.\r\n\r\nNenhum ficheiro de trabalho foi alterado.",
                  kCaption);
        return told.outcome(false);
    }
    if (!outcome) {
        s.nBackupResult = kRestoreFailed;
        SYSREFRESH();
        PLAYSOUND("Error");
        SYSWAIT(0.5);
        told.stop("REPOSIÇÃO DE COPIAS COM ERROS", kCaption);
        return told.outcome(false);
    }
    SYSREFRESH();
    SYSWAIT();
    fileMeter.set(100);
    totalMeter.set(100);
    if (position == 1 || position == 2) {
        SYSREFRESH();
        SYSWAIT();
        removeMediaFile(transferArchive(backupFolder));
    }
    SYSREFRESH();
    PLAYSOUND("Ok");
    SYSWAIT(0.5);
    told.info("Reposição de copias completa", kCaption);
    s.nBackupResult = kRestoreDone;
    return told.outcome(true);
}

bool settleInterruptedRestore(bool atStart) {
    RunMessages told;
    return settle(atStart, told);
}

} // namespace dyx
