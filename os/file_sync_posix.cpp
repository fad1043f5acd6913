/*
 * Carries out the flushes with POSIX and Linux calls. syncFile and syncFolder open the path just
 * long enough for fsync. replaceFileWhole writes a temporary sibling, renames it over the target
 * and then flushes the folder. availableBytes asks statvfs unless a probe set for the tests
 * answers first. The probe is a part of the process state in use, so a FreshProcessState begins
 * without one.
 */
#include "os/file_sync.h"
#include "os/process_state.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

namespace dyx::os {

namespace {
struct AvailableBytesProbe {
    std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> probe;
};
std::function<std::optional<std::uint64_t>(const std::filesystem::path&)>& probe() {
    return processPart<AvailableBytesProbe>().probe;
}

// write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
// before any byte is written only retries.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool syncPath(const std::filesystem::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // close runs even when fsync failed, and either failure makes the answer false.
    return ::close(fd) == 0 && ok;
}
} // namespace

bool syncFile(const std::filesystem::path& file) {
    return syncPath(file, O_RDONLY);
}

bool syncFolder(const std::filesystem::path& folder) {
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

bool replaceFileWhole(const std::filesystem::path& target, std::string_view bytes, unsigned mode) {
    // mkstemp replaces the six X with a unique suffix: for /d/a.dat the file is /d/.a.dat.XXXXXX,
    // in the same folder, so the rename stays within one file system.
    std::string tmpl = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return false;
    const bool written =
        ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // The rename runs only when the bytes reached the disk and the close succeeded; any failure
    // removes the temporary file, so the target keeps its old contents.
    if (::close(fd) != 0 || !written || ::rename(tmpl.c_str(), target.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return false;
    }
    // The folder flush does not change the answer, since the rename has already happened.
    syncFolder(target.parent_path());
    return true;
}

void startWriteBack(int fd) {
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool dropCachedPages(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return ok;
}

std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path) {
    if (probe())
        return probe()(path);
    std::filesystem::path p = path;
    std::error_code ec;
    // Climbs to the nearest ancestor that exists; the root is its own parent, which ends the climb
    // there.
    while (!std::filesystem::exists(p, ec) && p.has_parent_path() && p.parent_path() != p)
        p = p.parent_path();
    struct statvfs fs {};
    if (::statvfs(p.c_str(), &fs) != 0)
        return std::nullopt;
    // f_bavail counts the blocks free to unprivileged users in units of f_frsize: 1000 blocks of
    // 4096 bytes give 4096000.
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void setAvailableBytesProbe(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> p) {
    probe() = std::move(p);
}

} // namespace dyx::os
