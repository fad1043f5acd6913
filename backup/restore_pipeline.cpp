/*
 * Restores the working files from a backup archive as a run of stages: confirm, fetch, check,
 * stage, commit and tidy, which are handed in order to runStages. Fetch rebuilds the transfer
 * archive from a removable disk or from a numbered floppy set; a dated copy is read where it lies.
 * Check settles any restore that a stopped program left half done, and resolves the data folder.
 * Stage extracts through a StagedUnzip whose journal lives in the program folder, and commit makes
 * the extracted files the working files. unzip_ carries state from stage to commit, absoluteData_
 * from check to stage, and code_ into the outcome.
 */
#include "backup/restore_pipeline.h"

#include "archive/temp_names.h"
#include "archive/zip_archive.h"
#include "backup/media_file.h"
#include "core/runtime_error.h"
#include "os/date.h"
#include "os/win_path.h"
#include "support/files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// The block size used when copying from a disk or a floppy in both fetch paths.
constexpr std::size_t kBlock = 1024;
const char* const kCaption = " Repor copias";

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    // Only spaces are trimmed; tabs stay.
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::string currentDriveLetter() {
    const auto letter = os::currentDrive();
    return letter ? std::string(1, *letter) : std::string();
}

// The numeric value of a text as the header holds it: leading blanks, then digits.
std::uint64_t numberIn(const std::string& text) {
    // All-blank text leaves i at npos, so the loop never runs and the result is 0. Reading stops
    // at the first non-digit: "  1234x" gives 1234.
    std::size_t i = text.find_first_not_of(' ');
    std::uint64_t n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
    return n;
}

// Sets the current folder back when the extraction is over, however it ends.
class CurrentFolderKeeper {
public:
    // If the current folder cannot be read, ec_ is set and the destructor leaves the folder alone.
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
    // For example, 1,048,577 bytes shows as 2 MB needed but only 1 MB free, so the shortfall is
    // never understated.
    return std::to_string(up ? (bytes + kMb - 1) / kMb : bytes / kMb);
}

// Removes what a killed restore left behind in the folders it writes: files waiting to
// go in, working files set aside, a journal being written. Only our own names, and only
// once no interrupted restore is waiting to be settled.
void removeRestoreLeftovers(const std::string& target, const std::string& journalFolder) {
    const unsigned kinds = archive::kindBit(archive::TempKind::Staged) |
                           archive::kindBit(archive::TempKind::SetAside) |
                           archive::kindBit(archive::TempKind::Writing);
    // Paths that cannot be mapped to host paths are skipped. The target and the journal folder are
    // cleaned with different flags.
    if (const auto host = os::toHostPath(target))
        archive::removeLeftovers(*host, true, kinds);
    if (const auto host = os::toHostPath(journalFolder))
        archive::removeLeftovers(*host, false, kinds);
}

// The transfer archive a floppy set is rebuilt into: the backup folder given its drive
// (one that names its drive already is taken as it is).
std::string floppyTransfer(const std::string& backupFolder, const std::string& baseName) {
    const std::string folder = trimmed(backupFolder);
    const bool hasDrive = folder.size() >= 2 && folder[1] == ':';
    // For example, "\BACKUP" with base name X on current drive C gives "C:\BACKUP\X.ZIP", while
    // "D:\B" keeps its drive.
    return (hasDrive ? folder : currentDriveLetter() + ":" + folder) + "\\" + baseName + ".ZIP";
}

} // namespace

// Positions 1 and 2 choose floppies and the removable disk; any other position, including 0, means
// a dated copy.
RestoreFrom restoreFromPosition(int position) {
    if (position == 1)
        return RestoreFrom::Floppies;
    if (position == 2)
        return RestoreFrom::RemovableDisk;
    return RestoreFrom::DatedCopy;
}

const std::vector<std::string>& restorePatterns() {
    static const std::vector<std::string> patterns{"*.dbf", "*.cdx", "*.fpt", "*.ini", "*.txt"};
    return patterns;
}

std::string transferArchive(const std::string& backupFolder, const std::string& baseName) {
    return backupFolder + "\\" + baseName + ".ZIP";
}

std::string sourceArchive(const std::string& label, const std::string& backupFolder,
                          const std::string& baseName) {
    // A label that does not begin with "Copia em" means the transfer archive. Otherwise,
    // characters 9 to 12, 14 to 15 and 17 to 18 of the label are joined into the YYYYMMDD name. A
    // label too short for a part yields an empty part rather than throwing.
    if (label.rfind("Copia em", 0) != 0)
        return transferArchive(backupFolder, baseName);
    const auto part = [&](std::size_t from, std::size_t count) {
        return from < label.size() ? label.substr(from, count) : std::string();
    };
    return backupFolder + "\\" + part(9, 4) + part(14, 2) + part(17, 2) + ".ZIP";
}

std::optional<std::string> absoluteDataFolder(const std::string& folder) {
    const std::string drive = currentDriveLetter();
    const std::string here = drive + ":\\" + os::currentFolder();
    // Empty or one-character folders are placed on the current drive as they are, for example "X"
    // becomes "C:X".
    if (folder.size() < 2)
        return drive + ":" + folder;
    if (folder[1] == ':')
        return folder;
    // ".\DATA" becomes the current folder followed by "\DATA".
    if (folder.rfind(".\\", 0) == 0)
        return here + folder.substr(1);
    // UNC paths give nothing, and check refuses them with a message.
    if (folder.rfind("\\\\", 0) == 0)
        return std::nullopt;
    if (folder.front() == '\\')
        return here + folder;
    return here + "\\" + folder;
}

StageResult settleRestore(RunTalk& talk, bool atStart) {
    // At start-up, the message also says that the program will now close.
    const std::string ending = atStart ? "\r\n\r\nO programa irá agora ser encerrado !" : "";
    // recoverUnzip looks in the program folder, which is where stage puts the journal.
    const archive::RecoveryOutcome settled = archive::recoverUnzip(FULLDIR());
    switch (settled.kind) {
    // Nothing, Finished and Undone all leave the working files in one whole state, so the caller
    // may go on.
    case archive::RecoveryOutcome::Nothing:
        return StageResult::done();
    case archive::RecoveryOutcome::Finished:
        talk.info("A reposição de copias que foi interrompida foi concluída.\r\n\r\n"
                  "Os ficheiros de trabalho são todos os da copia reposta.",
                  kCaption);
        return StageResult::done();
    case archive::RecoveryOutcome::Undone:
        talk.info("A reposição de copias que foi interrompida foi anulada.\r\n\r\n"
                  "Os ficheiros de trabalho ficaram todos como estavam antes dela.",
                  kCaption);
        return StageResult::done();
    // Another workstation's restore ends this run as Refused rather than Failed.
    case archive::RecoveryOutcome::InUse:
        talk.stop("Está a decorrer uma reposição de copias noutro posto.\r\n\r\n"
                  "Aguarde que termine e volte a tentar." +
                      ending,
                  kCaption);
        return StageResult::ended(RunStatus::Refused, settled.message);
    case archive::RecoveryOutcome::Unreadable:
        talk.stop(
            std::string("Uma reposição de copias foi interrompida, mas o seu registo (") +
                archive::kUnzipJournalName +
                ") está danificado e não pode ser lido.\r\n\r\n"
                "Nenhum ficheiro de trabalho foi alterado. Contacte a assistência técnica antes de voltar "
                "a usar os ficheiros de trabalho." +
                ending,
            kCaption);
        return StageResult::ended(RunStatus::Failed, settled.message);
    case archive::RecoveryOutcome::Failed:
        talk.stop(
            "Uma reposição de copias foi interrompida e não foi possivel concluí-la ou anulá-la "
            "agora.\r\n\r\nVerifique se os ficheiros de trabalho não estão protegidos ou em uso e volte a "
            "iniciar o programa." +
                ending,
            kCaption);
        return StageResult::ended(RunStatus::Failed, settled.message);
    }
    // Reached only when kind holds a value outside the cases above.
    return StageResult::ended(RunStatus::Failed);
}

RestoreRun::RestoreRun(RunServices services, RestoreRequest request, RestoreViews views)
    : services_(services), request_(std::move(request)), views_(std::move(views)), talk_(services) {}

RestoreRun::~RestoreRun() = default;

RunOutcome RestoreRun::run(std::string_view firstStage) {
    static constexpr Stage<RestoreRun> kStages[] = {
        {"confirm", &RestoreRun::confirm}, {"fetch", &RestoreRun::fetch},   {"check", &RestoreRun::check},
        {"stage", &RestoreRun::stage},     {"commit", &RestoreRun::commit}, {"tidy", &RestoreRun::tidy},
    };
    // Whatever the extraction does to the current folder, the program finds it as it was.
    CurrentFolderKeeper keeper;
    // The keeper lives across every stage and puts the folder back when runStages returns or
    // throws.
    return runStages(*this, kStages, firstStage);
}

RunOutcome RestoreRun::outcome(const StageResult& last, std::string stage) const {
    // code_ is set only by extractionFailed and tidy.
    return {last.status, code_, talk_.lastTold(), last.detail, std::move(stage)};
}

std::string RestoreRun::sourcePath() const {
    return sourceArchive(request_.sourceLabel, request_.backupFolder, request_.baseName);
}

StageResult RestoreRun::confirm() {
    talk_.wave("SD_Error");
    if (!talk_.askNoFirst(
            "A REPOSIÇÃO DE COPIAS DE SEGURANÇA\r\nSUBSTITUI OS FICHEIROS DE TRABALHO\r\nPELOS FICHEIROS QUE "
            "ESTÃO NA COPIA.\r\n\r\nTEM A CERTEZA QUE QUER CONTINUAR ?",
            "CONFIRMA A REPOSIÇÃO DE COPIAS ?")) {
        talk_.beep(Beep::Default);
        return StageResult::ended(RunStatus::Declined);
    }
    // locked is optional and is called only after the user has agreed.
    if (views_.locked)
        views_.locked();
    return StageResult::done();
}

StageResult RestoreRun::fetch() {
    switch (request_.from) {
    case RestoreFrom::RemovableDisk:
        return fetchFromRemovable();
    case RestoreFrom::Floppies:
        return fetchFromFloppies();
    // A dated copy needs no fetch: check and stage read it where it lies in the backup folder.
    case RestoreFrom::DatedCopy:
        break;
    }
    return StageResult::done();
}

StageResult RestoreRun::fetchFromRemovable() {
    const std::string& drive = request_.drive;
    // The removable disk's archive is always looked for under \Quor\Backups on the chosen drive.
    const std::string source = drive + ":\\Quor\\Backups\\" + request_.baseName + ".zip";
    const std::string target = transferArchive(request_.backupFolder, request_.baseName);
    const char* const caption = " Repor copias do disco amovivel";
    talk_.refresh();
    if (!talk_.ask("Introduza um disco na unidade " + drive +
                       ":\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação.",
                   caption))
        return StageResult::ended(RunStatus::Declined);
    talk_.refresh();
    if (!mediaFileExists(source)) {
        talk_.stop("O ficheiro " + os::foldName(source) +
                       " não foi encontrado\r\n\r\nReposição incompleta !!!   Não use esta copia !!!",
                   caption);
        return StageResult::ended(RunStatus::Failed);
    }
    talk_.refresh();
    // An unknown size gives a total of 0.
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
        views_.fetch.set(std::round(safeDivide(static_cast<double>(copied) * 100.0, total)));
        // A short write stops the copy with complete still false.
        if (written < n)
            break;
    }
    in.close();
    // A failed close of the output also makes the copy incomplete.
    complete = out.close() && complete;
    if (complete)
        return StageResult::done();
    talk_.refresh();
    talk_.stop("Reposição incompleta !\r\n\r\nNão use esta copia !", kCaption);
    return StageResult::ended(RunStatus::Failed);
}

StageResult RestoreRun::fetchFromFloppies() {
    const std::string transfer = floppyTransfer(request_.backupFolder, request_.baseName);
    {
        // Creates the transfer archive up front so that each piece can be appended to it. If it
        // cannot be created, the stage ends before any disk is asked for.
        MediaFile made = MediaFile::create(transfer);
        if (!made.isOpen()) {
            talk_.stop("Não foi possivel criar o ficheiro de destino !", " ATENÇÃO");
            return StageResult::ended(RunStatus::Failed);
        }
        made.close();
    }
    talk_.refresh();
    std::uint64_t copied = 0, total = 0;
    StageResult result = StageResult::done();
    for (int diskNo = 1;;) {
        if (!talk_.ask("Introduza a disquete Nº " + std::to_string(diskNo) +
                           "\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação",
                       " Repor copias da disquete")) {
            result = StageResult::ended(RunStatus::Declined);
            break;
        }
        talk_.refresh();
        const std::string piece = request_.drive + ":\\" + request_.baseName + ".B" + os::twoDigits(diskNo);
        if (!mediaFileExists(piece)) {
            talk_.stop("Essa disquete não é uma copia de\r\nsegurança ou está fora de ordem", " ATENÇÃO");
            // A wrong or missing disk asks for the same number again, because diskNo is not
            // advanced.
            continue;
        }
        if (diskNo == 1) {
            // The size of the whole set comes from the first ten bytes of the .B00 file on disk 1,
            // read as digits after blanks. It sets the progress total.
            std::string header(10, ' ');
            MediaFile in = MediaFile::openRead(request_.drive + ":\\" + request_.baseName + ".B00");
            in.read(header.data(), header.size());
            total = numberIn(header);
            talk_.refresh();
            views_.fetch.setTotal(static_cast<double>(total));
            views_.fetch.set(1);
        }
        // copied accumulates across every disk and is compared with total after the loop.
        const PieceEnd end = appendPiece(diskNo, transfer, copied, total);
        if (end == PieceEnd::DriveError)
            result = StageResult::ended(RunStatus::Failed);
        // Complete and DriveError both end the loop; only NeedsNextDisk asks for the next disk.
        if (end != PieceEnd::NeedsNextDisk)
            break;
        ++diskNo;
    }
    // A set that did not come back whole is no archive.
    if (copied != total) {
        removeMediaFile(transfer);
        if (result.status == RunStatus::Done)
            result = StageResult::ended(RunStatus::Failed);
    }
    return result;
}

PieceEnd RestoreRun::appendPiece(int diskNo, const std::string& transfer, std::uint64_t& copied,
                                 std::uint64_t total) {
    PieceEnd end = PieceEnd::NeedsNextDisk;
    MediaFile out = MediaFile::openAppend(transfer);
    MediaFile in =
        MediaFile::openRead(request_.drive + ":\\" + request_.baseName + ".B" + os::twoDigits(diskNo));
    char block[kBlock];
    for (;;) {
        const std::size_t n = in.read(block, sizeof block);
        // A piece that cannot be read to its end is a drive error as much as a failed write.
        const int readError = n == 0 ? in.error() : 0;
        std::size_t written = 0;
        if (n > 0) {
            written = out.write(block, n);
            copied += written;
            views_.fetch.set(static_cast<double>(copied));
            talk_.refresh();
        }
        if (written < n || readError) {
            char code[8];
            // Shows the read error when there is one, otherwise the write error, padded to three
            // characters: 5 becomes "  5".
            std::snprintf(code, sizeof code, "%3d", readError ? readError : out.error());
            talk_.stop(std::string("Erro de acesso à unidade ") + code);
            end = PieceEnd::DriveError;
            break;
        }
        if (n == 0)
            break;
    }
    in.close();
    out.close();
    // Complete only when the running total reaches the header's size. A total of 0 never
    // completes, so another disk is asked for.
    if (end == PieceEnd::NeedsNextDisk && copied == total && copied > 0)
        end = PieceEnd::Complete;
    return end;
}

StageResult RestoreRun::check() {
    // A restore that a stopped program left half done is settled before another begins.
    if (const StageResult settled = settleRestore(talk_, false); settled.status != RunStatus::Done)
        return settled;
    const std::string source = sourcePath();
    if (!mediaFileExists(source)) {
        talk_.stop("Ficheiro " + source + " não encontrado", kCaption);
        return StageResult::ended(RunStatus::Failed);
    }
    const auto data = absoluteDataFolder(request_.dataFolder);
    if (!data) {
        talk_.refresh();
        talk_.sound("Error");
        talk_.pause(0.5);
        talk_.stop("Não é possivel repor cópias de pastas 'UNC'\r\n\r\n   Por exemplo: \\\\Server\\User",
                   kCaption);
        return StageResult::ended(RunStatus::Failed);
    }
    // stage reads absoluteData_ when the paths are not kept.
    absoluteData_ = *data;
    return StageResult::done();
}

StageResult RestoreRun::stage() {
    // The journal lies in the program folder, whatever the data folder.
    const std::string journalFolder = FULLDIR();
    const std::string source = sourcePath();
    talk_.refresh();
    // An unknown entry count gives 0, which the per-entry progress divides by.
    const double count = static_cast<double>(archive::zipEntryCount(source).value_or(0));
    talk_.refresh();
    views_.file.setTotal(100);
    views_.total.setTotal(100);
    int counter = 0;
    const auto onEntry = [&](const std::string& name, int) {
        ++counter;
        views_.total.set(safeDivide(counter * 100.0, count));
        views_.name.setText(name);
        talk_.refresh();
    };
    // Called as the bytes pass and, while the threads work, at least every 50 ms: the
    // window stays alive throughout.
    const auto onBytes = [&](std::uint64_t done, std::uint64_t size) {
        views_.file.set(safeDivide(static_cast<double>(done) * 100.0, static_cast<double>(size)));
        talk_.refresh();
    };
    // With keepPaths, the files go into the program folder under their stored paths; otherwise
    // they go into the resolved data folder.
    const std::string target = request_.keepPaths ? FULLDIR() : absoluteData_;
    // Leftovers are removed only here, after check has settled any interrupted restore, so files a
    // pending journal still needs are not removed.
    removeRestoreLeftovers(target, journalFolder);
    unzip_ = std::make_unique<archive::StagedUnzip>(source, request_.keepPaths, target, restorePatterns(),
                                                    journalFolder);
    const archive::ZipOutcome staged = unzip_->stage(onEntry, onBytes);
    if (staged)
        return StageResult::done();
    // A failed stage drops unzip_ before reporting.
    unzip_.reset();
    return extractionFailed(staged);
}

StageResult RestoreRun::commit() {
    const archive::ZipOutcome committed = unzip_->commit();
    // unzip_ is released after commit whatever the result.
    unzip_.reset();
    if (committed)
        return StageResult::done();
    return extractionFailed(committed);
}

StageResult RestoreRun::extractionFailed(const archive::ZipOutcome& outcome) {
    // Puts kRestoreFailed into the outcome that outcome() builds.
    code_ = kRestoreFailed;
    talk_.refresh();
    talk_.sound("Error");
    talk_.pause(0.5);
    // The no-room message tells the user how much space is needed and how much is free.
    if (outcome.noRoom)
        talk_.stop("Não há espaço livre suficiente no disco para repor esta copia.\r\n\r\nSão precisos " +
                       megabytes(outcome.bytesNeeded, true) + " MB e estão livres " +
                       megabytes(outcome.bytesAvailable, false) +
                       " MB.\r\n\r\nNenhum ficheiro de trabalho foi alterado.",
                   kCaption);
    else
        talk_.stop("REPOSIÇÃO DE COPIAS COM ERROS", kCaption);
    return StageResult::ended(RunStatus::Failed, outcome.message);
}

StageResult RestoreRun::tidy() {
    talk_.refresh();
    talk_.pause();
    views_.file.set(100);
    views_.total.set(100);
    // Only a fetched transfer archive is deleted; a dated copy stays in the backup folder.
    if (request_.from != RestoreFrom::DatedCopy) {
        talk_.refresh();
        talk_.pause();
        removeMediaFile(transferArchive(request_.backupFolder, request_.baseName));
    }
    talk_.refresh();
    talk_.sound("Ok");
    talk_.pause(0.5);
    talk_.info("Reposição de copias completa", kCaption);
    // Puts kRestoreDone into the run's outcome.
    code_ = kRestoreDone;
    return StageResult::done();
}

} // namespace dyx
