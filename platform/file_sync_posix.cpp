/*
 * Implements the flushes with POSIX calls: the path is opened read-only, a folder with
 * O_DIRECTORY, only to be passed to fsync and closed.
 */
#include "platform/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

namespace dyx {

namespace {
bool syncPath(const std::filesystem::path& p, int flags) {
    const int fd = ::open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    // Closes even when fsync failed; a failure of either gives false.
    return ::close(fd) == 0 && ok;
}
} // namespace

bool syncFile(const std::filesystem::path& file) {
    return syncPath(file, O_RDONLY);
}

bool syncFolder(const std::filesystem::path& folder) {
    return syncPath(folder, O_RDONLY | O_DIRECTORY);
}

} // namespace dyx
