/*
 * Helpers for the backup tests. They read a folder into a map of relative path to bytes, write and
 * list zip archives through minizip, run shell commands, make incompressible bytes and pick the
 * last told message out of a scripted kit. FloppyKit fakes a floppy drive by renaming folders.
 * `inDrive_` names the disk whose files sit at `drive_`, and every other disk lives in its own
 * folder under `storage_`. `eject` moves the current disk back to storage, and `swapTo` moves
 * another disk's folder into the drive's place. `messageBox` calls `swapTo` for the next queued
 * disk on each floppy question, before the scripted answer goes back.
 */
#include "tests/backup/backup_test_util.h"

#include "tests/common/sandbox.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <random>
#include <zlib.h>

namespace fs = std::filesystem;

namespace dyx::test {

std::map<std::string, std::string> treeOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // With an error_code the walk stops at the first error instead of throwing, so a missing
    // folder gives an empty map; generic_string makes every key use '/'.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file())
            out[it->path().lexically_relative(folder).generic_string()] = readFile(it->path());
    return out;
}

void writeRawArchive(const fs::path& archive,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile z = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_fileinfo info{};
        // A fixed entry time keeps the archive bytes the same whatever the clock says.
        info.tmz_date = {0, 0, 12, 1, 0, 2026};
        ASSERT_EQ(
            zipOpenNewFileInZip64(z, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0),
            ZIP_OK);
        ASSERT_EQ(zipWriteInFileInZip(z, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
        ASSERT_EQ(zipCloseFileInZip(z), ZIP_OK);
    }
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

std::vector<std::string> entryNames(const fs::path& archive) {
    std::vector<std::string> names;
    unzFile z = unzOpen64(archive.c_str());
    // An absent or unreadable archive gives an empty list rather than failing the test.
    if (!z)
        return names;
    char name[4096];
    for (int rc = unzGoToFirstFile(z); rc == UNZ_OK; rc = unzGoToNextFile(z)) {
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(z, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        names.emplace_back(name);
    }
    unzClose(z);
    return names;
}

int runIn(const fs::path& folder, const std::string& command) {
    // The folder is single-quoted and the command's output discarded, so only its exit status
    // reaches the caller.
    const std::string line = "cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1";
    const int status = std::system(line.c_str());
    // A command ended by a signal gives -1 rather than an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveTool(const std::string& program) {
    return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

std::string noise(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(rng() & 0xFF);
    return out;
}

std::string lastTold(const ScriptedKit& kit) {
    std::string last;
    for (const auto& box : kit.boxes())
        if (box.buttons == BoxButtons::Ok)
            last = box.text;
    return last;
}

std::string floppyQuestion(int disk) {
    return "Introduza a disquete Nº " + std::to_string(disk) +
           "\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação";
}

FloppyKit::FloppyKit(fs::path drive, fs::path storage)
    : drive_(std::move(drive)), storage_(std::move(storage)) {
    fs::create_directories(storage_);
}

fs::path FloppyKit::folderOf(int disk) const {
    return storage_ / ("disk" + std::to_string(disk));
}

void FloppyKit::eject() {
    if (inDrive_ < 0)
        return;
    fs::create_directories(storage_);
    // Clears any stale copy of this disk so the rename can take its name; afterwards `drive_` does
    // not exist, which reads as an empty drive.
    fs::remove_all(folderOf(inDrive_));
    fs::rename(drive_, folderOf(inDrive_));
    inDrive_ = -1;
}

void FloppyKit::swapTo(int disk) {
    if (disk == inDrive_)
        return;
    eject();
    // A disk never used before starts as an empty folder; the rename needs `drive_` to be gone,
    // which the `eject` above ensures.
    fs::create_directories(folderOf(disk));
    fs::rename(folderOf(disk), drive_);
    inDrive_ = disk;
}

std::map<std::string, std::string> FloppyKit::disk(int number) {
    // The disk in the drive lives at `drive_`, not in its storage folder.
    return treeOf(number == inDrive_ ? drive_ : folderOf(number));
}

void FloppyKit::put(int disk, const std::string& name, const std::string& bytes) {
    ASSERT_NE(disk, inDrive_);
    fs::create_directories(folderOf(disk));
    std::ofstream(folderOf(disk) / name, std::ios::binary) << bytes;
}

bool FloppyKit::messageBox(const BoxRequest& box) {
    // Only Yes/No boxes with these two captions count as floppy questions, and `asked_` counts
    // them even when no disk is queued.
    const bool asksForADisk =
        box.buttons == BoxButtons::YesNo &&
        (box.caption == " Copiar para disquetes" || box.caption == " Repor copias da disquete");
    if (asksForADisk) {
        ++asked_;
        if (!inserts_.empty()) {
            swapTo(inserts_.front());
            inserts_.pop_front();
        }
    }
    // The scripted answer comes after the swap, so the run finds the new disk when it goes on.
    return ScriptedKit::messageBox(box);
}

} // namespace dyx::test
