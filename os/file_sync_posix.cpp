#include "os/file_sync.h"
#include "os/process_state.h"

#include <fcntl.h>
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

bool syncPath(const std::filesystem::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}
} // namespace

bool syncFile(const std::filesystem::path& file) {
    return syncPath(file, O_RDONLY);
}

bool syncFolder(const std::filesystem::path& folder) {
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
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
    while (!std::filesystem::exists(p, ec) && p.has_parent_path() && p.parent_path() != p)
        p = p.parent_path();
    struct statvfs fs {};
    if (::statvfs(p.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

void setAvailableBytesProbe(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> p) {
    probe() = std::move(p);
}

} // namespace dyx::os
