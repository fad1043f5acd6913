#include "backup/backup_pipeline.h"

#include "archive/zip_archive.h"
#include "backup/folder_list.h"
#include "backup/history.h"
#include "backup/media_file.h"
#include "backup/offsite_copies.h"
#include "core/runtime_error.h"
#include "os/date.h"
#include "os/file_sync.h"
#include "os/win_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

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

archive::ZipList zipListOf(const std::vector<ZipFileEntry>& files) {
    archive::ZipList list;
    list.reserve(files.size());
    for (const auto& f : files)
        if (const auto* path = std::get_if<std::string>(&f))
            list.emplace_back(*path);
        else
            list.emplace_back(std::nullopt);
    return list;
}

std::string folderOf(const std::string& winPath) {
    const auto cut = winPath.find_last_of('\\');
    return cut == std::string::npos ? std::string(".") : winPath.substr(0, cut);
}

} // namespace

std::vector<ZipFileEntry> packingList(const std::string& dataFolder, const std::string& mask,
                                      bool includeSubfolders) {
    std::vector<ZipFileEntry> files;
    if (!includeSubfolders) {
        for (auto& e : plainFilesIn(dataFolder, mask)) {
            if (endsWithNet(e.name))
                files.emplace_back(std::move(e));
            else
                files.emplace_back(dataFolder + "\\" + e.name);
        }
        return files;
    }
    const auto current = os::currentDrive();
    for (auto& e : SUBDIRECTO(dataFolder, mask)) {
        if (endsWithNet(e.name)) {
            files.emplace_back(std::move(e));
            continue;
        }
        // The walk names every file with its drive. On the current drive the drive goes,
        // leaving a path relative to the current folder; a data folder on another drive
        // keeps it, or its files would be looked for on this one.
        const bool onCurrent = current && e.name.size() >= 2 && e.name[1] == ':' &&
                               std::toupper(static_cast<unsigned char>(e.name[0])) == *current;
        files.emplace_back(onCurrent ? e.name.substr(2) : e.name);
    }
    return files;
}

BackupRun::BackupRun(RunServices services, BackupRequest request, BackupViews views)
    : services_(services), request_(std::move(request)), views_(views), talk_(services) {}

BackupRun::~BackupRun() = default;

RunOutcome BackupRun::run() {
    static constexpr Stage<BackupRun> kStages[] = {
        {"pack", &BackupRun::pack},
        {"read back", &BackupRun::readBack},
        {"medium copy", &BackupRun::copyToMedium},
        {"offsite copy", &BackupRun::copyOffsite},
    };
    // Archives that killed runs were still writing would fill the backup folder's disk.
    // Today's archive is not deleted first: the writer replaces it only once the new one
    // is complete, so a failed run leaves the morning's backup as it was.
    removeWritingLeftovers(folderOf(request_.archive));
    // A stage that does not end Done ends the run: after a failed pack the file of that
    // name is an older archive, no copy of what the user has just asked for, so it goes
    // to no medium.
    return runStages(*this, kStages);
}

RunOutcome BackupRun::outcome(const StageResult& last, std::string stage) const {
    return {last.status, code_, talk_.lastTold(), last.detail, std::move(stage)};
}

void BackupRun::show(const std::string& name) {
    views_.name.setText(name);
}

void BackupRun::showBytes(std::uint64_t done, std::uint64_t size) {
    views_.file.set(safeDivide(static_cast<double>(done) * 100.0, static_cast<double>(size)));
    talk_.refresh();
}

StageResult BackupRun::pack() {
    const double count = static_cast<double>(request_.files.size());
    views_.file.setTotal(100);
    views_.total.setTotal(100);
    talk_.refresh();
    const auto onFile = [&](const std::string& name, int position) {
        views_.total.set(safeDivide(position * 100.0, count));
        show(name);
        talk_.refresh();
    };
    // Called as the bytes pass and, while the threads work, at least every 50 ms: the
    // window stays alive throughout.
    const auto onBytes = [&](std::uint64_t done, std::uint64_t size) { showBytes(done, size); };
    zip_ = std::make_unique<archive::StagedZip>(request_.archive);
    reusedFrom_.clear();
    if (request_.reuse)
        if (const auto newest = datedCopyNames(folderOf(request_.archive)); !newest.empty())
            if (const auto host = os::toHostPath(folderOf(request_.archive) + "\\" + newest.front())) {
                reusedFrom_ = newest.front();
                zip_->reuseFrom(*host);
            }
    const archive::ZipOutcome packed =
        zip_->pack(zipListOf(request_.files), request_.level, onFile, request_.keepPaths, onBytes);
    if (!packed)
        return packFailed(packed.message);
    // Pieces of a dated copy damaged since it was proven are deflated again, and nothing
    // more is taken from it: today's copy is whole, but the office must hear of that one.
    if (const std::string& damaged = zip_->reuseDamagedAt(); !damaged.empty())
        talk_.info("A copia " + reusedFrom_ + " não se lê bem (em " + damaged +
                       "): a copia de hoje foi feita sem aproveitar mais nada dela, e está bem. "
                       "Se voltar a acontecer, mande verificar o disco das copias.",
                   " Fazer copias");
    return StageResult::done();
}

StageResult BackupRun::readBack() {
    const archive::ZipOutcome read =
        zip_->readBack([&](std::uint64_t done, std::uint64_t size) { showBytes(done, size); });
    zip_.reset();
    if (!read)
        return packFailed(read.message);
    talk_.refresh();
    views_.file.set(0);
    views_.total.set(100);
    show("");
    talk_.refresh();
    // The media copies give their own feedback; only a local backup ends here.
    if (request_.medium == kLocal) {
        show("*** TERMINADO ***");
        talk_.sound("Ok");
        talk_.pause(0.5);
    }
    code_ = kArchiveMade;
    talk_.refresh();
    return StageResult::done();
}

// The archive was not made: no box, the error sound; the temporary archive is gone and
// an older one of the same name is as it was.
StageResult BackupRun::packFailed(const std::string& why) {
    zip_.reset();
    code_ = kArchiveFailed;
    talk_.refresh();
    talk_.sound("Error");
    talk_.pause(0.5);
    return StageResult::ended(RunStatus::Failed, why);
}

StageResult BackupRun::copyToMedium() {
    switch (request_.medium) {
    case kRemovable:
        return copyToRemovable();
    case kFloppy:
        return copyToFloppies();
    case kLocal:
        break;
    }
    return StageResult::done();
}

StageResult BackupRun::copyToRemovable() {
    const std::string& drive = request_.drive;
    const std::string target = drive + ":\\Quor\\Backups\\" + request_.baseName + ".zip";
    talk_.refresh();
    if (!talk_.ask("Introduza um disco na unidade " + drive +
                       ":\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação.",
                   " Copiar para disco amovivel"))
        return StageResult::ended(RunStatus::Declined);
    talk_.refresh();
    makeFolderQuietly(drive + ":\\Quor");
    makeFolderQuietly(drive + ":\\Quor\\Backups");
    // Copies that killed runs left half written take room this copy needs.
    removeWritingLeftovers(drive + ":\\Quor\\Backups");

    const double total = static_cast<double>(mediaFileSize(request_.archive).value_or(0));
    MediaFile in = MediaFile::openRead(request_.archive);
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
                readsBackAs(out.hostPath(), request_.archive, 0, copied) && out.commit()) {
                in.close();
                talk_.refresh();
                talk_.sound("Ok");
                talk_.pause(0.5);
                return StageResult::done();
            }
            break;
        }
        const std::size_t written = out.write(block, n);
        copied += written;
        views_.medium.set(std::round(safeDivide(static_cast<double>(copied) * 100.0, total)));
        if (written < n)
            break;
    }
    in.close();
    out.discard();
    talk_.refresh();
    talk_.stop(kIncomplete);
    return StageResult::ended(RunStatus::Failed);
}

StageResult BackupRun::prepareFloppy(int diskNo) {
    const std::string drive = request_.drive + ":";
    for (;;) {
        if (!talk_.ask("Introduza a disquete Nº " + std::to_string(diskNo) +
                           "\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação",
                       " Copiar para disquetes"))
            return StageResult::ended(RunStatus::Declined);
        talk_.pause();
        MediaFile probe = MediaFile::create(drive + "temp");
        if (probe.isOpen()) {
            probe.close();
            talk_.refresh();
            removeMediaFile(drive + "temp");
            for (const auto& file : plainFilesIn(drive, "*.*"))
                removeMediaFile(drive + file.name);
            return StageResult::done();
        }
        talk_.stop("Problema: Disquete ausente, não formatada ou protegida !", " ATENÇÃO");
    }
}

std::string BackupRun::pieceName(int diskNo) const {
    return request_.drive + ":\\" + request_.baseName + ".B" + os::twoDigits(diskNo);
}

StageResult BackupRun::copyToFloppies() {
    const std::string& archive = request_.archive;
    const std::uint64_t size = mediaFileSize(archive).value_or(0);
    views_.medium.setTotal(static_cast<double>(size));
    views_.medium.set(1);
    int diskNo = 1;
    if (const StageResult first = prepareFloppy(diskNo); first.status != RunStatus::Done)
        return first;

    MediaFile in = MediaFile::openRead(archive);
    MediaFile header = MediaFile::create(request_.drive + ":\\" + request_.baseName + ".B00");
    char sizeText[32];
    std::snprintf(sizeText, sizeof sizeText, "%10llu", static_cast<unsigned long long>(size));
    bool broken = !in.isOpen() || header.write(sizeText, 10) != 10;
    broken = !header.close() || broken || !headerReadsBack(header.hostPath(), sizeText);
    talk_.refresh();
    MediaFile piece = MediaFile::create(pieceName(diskNo));
    std::uint64_t pieceStart = 0;
    // A piece counts once it is on its disk and reads back from it as that run of the
    // archive.
    const auto pieceDone = [&](std::uint64_t end) {
        return piece.close() && readsBackAs(piece.hostPath(), archive, pieceStart, end - pieceStart);
    };

    bool cancelled = false;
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
        views_.medium.set(static_cast<double>(written));
        talk_.refresh();
        if (w == n)
            continue;
        // The disk is full: what did not fit is read again for the next one.
        in.seek(written);
        // Two digits name the pieces, so a set ends at disk 99.
        if (!pieceDone(written) || diskNo == 99) {
            broken = true;
            break;
        }
        ++diskNo;
        if (prepareFloppy(diskNo).status != RunStatus::Done) {
            cancelled = true;
            break;
        }
        piece = MediaFile::create(pieceName(diskNo));
        pieceStart = written;
    }
    in.close();
    // A piece that does not reach the disk whole leaves a set that cannot be restored.
    if (!broken && !cancelled)
        broken = !pieceDone(written);
    else
        piece.close();
    if (broken) {
        talk_.refresh();
        talk_.stop(kIncomplete);
        return StageResult::ended(RunStatus::Failed);
    }
    if (cancelled)
        return StageResult::ended(RunStatus::Declined);
    talk_.info("Copias terminadas normalmente", " Fazer copias");
    return StageResult::done();
}

StageResult BackupRun::copyOffsite() {
    if (!request_.offsite)
        return StageResult::done();
    const OffsiteJob& job = *request_.offsite;
    if (!job.problem.empty())
        return StageResult::ended(RunStatus::Failed, job.problem);
    const auto onCopy = [&](const std::string& name) {
        show(name);
        talk_.refresh();
    };
    OffsiteRemote remote(job.settings);
    // Each copy's upload on both bars: the copy is the whole of what this stage does at a time.
    remote.onTransfer([&](const std::string&, double percent) {
        views_.file.set(percent);
        views_.total.set(percent);
        talk_.refresh();
    });
    std::string problem = sendMissingCopies(remote, folderOf(request_.archive), job.password, onCopy);
    show("");
    if (!problem.empty())
        return StageResult::ended(RunStatus::Failed, std::move(problem));
    return StageResult::done();
}

} // namespace dyx
