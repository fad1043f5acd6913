/*
 * Keeps per-process drive capacity caps and a read-back hook, and supplies the path-level helpers
 * around MediaFile: file size, existence, removal, read-back comparison and the removal of writing
 * leftovers. Caps are stored in a process-wide map keyed by the upper-case drive letter.
 * roomOnDrive measures what the files under a drive's folder already take and trims a write to
 * what is left under the cap, so writes stop short as they would on a full floppy. readsBackAs
 * calls the hook first, then drops the copy's cached pages and compares the copy in 64 KiB blocks
 * with a slice of the source.
 */
#include "backup/media_file.h"

#include "archive/temp_names.h"
#include "os/drive_map.h"
#include "os/file_sync.h"
#include "os/process_state.h"
#include "os/win_path.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

namespace fs = std::filesystem;

namespace dyx {

namespace {

// The map lives in the process state obtained through os::processPart; a letter missing from it
// means the drive has no cap.
std::map<char, std::uint64_t>& capacities() {
    struct MediaCapacities {
        std::map<char, std::uint64_t> bytes;
    };
    return os::processPart<MediaCapacities>().bytes;
}

struct ReadBackHook {
    std::function<void(const fs::path&)> hook;
};
std::function<void(const fs::path&)>& readBackHook() {
    return os::processPart<ReadBackHook>().hook;
}

// Sums the sizes of every regular file below the drive's folder, walking the whole tree again on
// each call. A drive with no folder counts as 0 bytes. An error of the walk ends it with what was
// counted so far, and a file whose size cannot be read is skipped.
std::uint64_t bytesOnDrive(char letter) {
    const auto root = os::drives().folder(letter);
    std::uint64_t used = 0;
    std::error_code ec;
    if (!root)
        return used;
    for (auto it = fs::recursive_directory_iterator(*root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code sizeEc;
        if (it->is_regular_file(sizeEc)) {
            const auto size = it->file_size(sizeEc);
            if (!sizeEc)
                used += size;
        }
    }
    return used;
}

} // namespace

// Without a cap the whole size fits. Example: cap 1000, files already taking 900, size 300: room
// is 100, so 100 is returned. When the files already exceed the cap (used 1200), room is 0 instead
// of wrapping below zero.
std::size_t detail::roomOnDrive(char drive, std::size_t size) {
    const auto cap = mediaCapacity(drive);
    if (!cap)
        return size;
    const std::uint64_t used = bytesOnDrive(drive);
    const std::uint64_t room = *cap > used ? *cap - used : 0;
    return room < size ? static_cast<std::size_t>(room) : size;
}

// A path without a drive letter falls back to the current drive; with neither, '\0', under which
// no cap is stored.
char detail::driveOfWinPath(const std::string& winPath) {
    const os::WinPathParts parts = os::splitWinPath(winPath);
    return parts.drive ? parts.drive : os::currentDrive().value_or('\0');
}

void setMediaCapacity(char letter, std::optional<std::uint64_t> bytes) {
    // Upper-casing here and in mediaCapacity makes 'a' and 'A' the same drive.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (bytes)
        capacities()[letter] = *bytes;
    else
        capacities().erase(letter);
}

std::optional<std::uint64_t> mediaCapacity(char letter) {
    const auto& caps = capacities();
    const auto it = caps.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (it == caps.end())
        return std::nullopt;
    return it->second;
}

// A path that does not map to the host, or that names a folder or anything else that is not a
// regular file, reads as absent.
std::optional<std::uint64_t> mediaFileSize(const std::string& winPath) {
    const auto host = os::toHostPath(winPath);
    std::error_code ec;
    if (!host || !fs::is_regular_file(*host, ec))
        return std::nullopt;
    const auto size = fs::file_size(*host, ec);
    if (ec)
        return std::nullopt;
    return size;
}

bool mediaFileExists(const std::string& winPath) {
    return mediaFileSize(winPath).has_value();
}

bool removeMediaFile(const std::string& winPath) {
    const auto host = os::toHostPath(winPath);
    std::error_code ec;
    // fs::remove returns false when nothing was there, so a missing file also gives false.
    return host && fs::remove(*host, ec);
}

bool readsBackAs(const fs::path& copy, const std::string& sourceWinPath, std::uint64_t offset,
                 std::uint64_t length) {
    // The hook runs before the size check, so damage a test does to the copy is seen by the
    // comparison.
    if (readBackHook())
        readBackHook()(copy);
    const auto source = os::toHostPath(sourceWinPath);
    std::error_code ec;
    // A copy whose size differs from `length` fails before any byte is read, as does a source path
    // that does not map.
    if (!source || fs::file_size(copy, ec) != length || ec)
        return false;
    os::dropCachedPages(copy);
    std::ifstream a(copy, std::ios::binary), b(*source, std::ios::binary);
    b.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> x(1 << 16), y(1 << 16);
    // A short read on either side, including a source shorter than offset plus length, makes read
    // fail and gives false.
    for (std::uint64_t left = length; left > 0;) {
        const auto n = static_cast<std::streamsize>(std::min<std::uint64_t>(left, x.size()));
        if (!a.read(x.data(), n) || !b.read(y.data(), n) ||
            std::memcmp(x.data(), y.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        left -= static_cast<std::uint64_t>(n);
    }
    return true;
}

void setReadBackHook(std::function<void(const fs::path&)> hook) {
    readBackHook() = std::move(hook);
}

void removeWritingLeftovers(const std::string& winFolder) {
    if (const auto host = os::toHostPath(winFolder))
        archive::removeLeftovers(*host, false, archive::kindBit(archive::TempKind::Writing));
}

} // namespace dyx
