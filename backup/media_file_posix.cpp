/*
 * The POSIX side of MediaFile: each opener maps the Windows path to the host and opens a file
 * descriptor in one of four modes, keeping errno in error_ rather than throwing. Writes are cut to
 * the drive's room from detail::roomOnDrive and report ENOSPC when cut; any write that puts bytes
 * down marks the file so that closing fsyncs it. createBeside opens a fresh temporary name in the
 * target's folder; commit renames it onto the final name and syncs the folder, while discard or
 * the destructor removes it. A non-empty final_ marks a file still waiting for commit.
 */
#include "archive/temp_names.h"
#include "backup/media_file.h"
#include "os/file_sync.h"
#include "os/win_path.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx {

namespace {
enum OpenMode { kRead, kCreate, kAppend, kFresh };
}

// Delegates to move assignment; the members are still at their defaults there, so its osClose
// closes nothing.
MediaFile::MediaFile(MediaFile&& other) noexcept {
    *this = std::move(other);
}

// Closes this object's own descriptor first, fsyncing it when written, so it is not leaked, then
// takes over the other's; other.fd_ becomes -1 so the other's destructor does not close the
// descriptor now held here.
MediaFile& MediaFile::operator=(MediaFile&& other) noexcept {
    if (this != &other) {
        osClose();
        fd_ = other.fd_;
        error_ = other.error_;
        written_ = other.written_;
        drive_ = other.drive_;
        host_ = std::move(other.host_);
        final_ = std::move(other.final_);
        other.fd_ = -1;
    }
    return *this;
}

// A createBeside file never committed is removed when it goes out of scope; any other file is only
// closed.
MediaFile::~MediaFile() {
    if (!final_.empty())
        discard();
    else
        osClose();
}

// drive_ is set even when the path cannot be mapped. A path that does not map gives a closed file
// with error ENOENT.
MediaFile MediaFile::openHost(const std::string& winPath, int mode) {
    MediaFile f;
    f.drive_ = detail::driveOfWinPath(winPath);
    const auto host = os::toHostPath(winPath);
    if (!host) {
        f.error_ = ENOENT;
        return f;
    }
    f.host_ = *host;
    // O_CLOEXEC keeps the descriptor out of any program this process starts.
    int flags = O_CLOEXEC;
    switch (mode) {
    case kRead:
        flags |= O_RDONLY;
        break;
    case kCreate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case kAppend:
        flags |= O_RDWR | O_CREAT | O_APPEND;
        break;
    // O_EXCL makes opening an existing name fail with EEXIST instead of overwriting it;
    // createBeside relies on that to pick an unused temporary name.
    case kFresh:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
    }
    // The mode 0666 is further narrowed by the process umask.
    f.fd_ = ::open(f.host_.c_str(), flags, 0666);
    if (f.fd_ < 0)
        f.error_ = errno;
    return f;
}

MediaFile MediaFile::openRead(const std::string& winPath) {
    return openHost(winPath, kRead);
}
MediaFile MediaFile::create(const std::string& winPath) {
    return openHost(winPath, kCreate);
}
MediaFile MediaFile::openAppend(const std::string& winPath) {
    return openHost(winPath, kAppend);
}

MediaFile MediaFile::createBeside(const std::string& winPath) {
    // Splits at the last backslash, slash or colon, so "A:COPIA.ZIP" gives folder "A:" and name
    // "COPIA.ZIP".
    const auto cut = winPath.find_last_of("\\/:");
    const std::string folder = cut == std::string::npos ? std::string() : winPath.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? winPath : winPath.substr(cut + 1);
    MediaFile f;
    // Each attempt asks for a new temporary name; only EEXIST retries, so up to 100 names are
    // tried and success or any other error stops at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        f = openHost(folder + archive::temporaryFileName(name, archive::TempKind::Writing), kFresh);
        if (f.error_ != EEXIST)
            break;
    }
    // The final name is built on the host side from the temporary file's parent, so the later
    // rename stays within the same folder.
    if (f.isOpen())
        f.final_ = f.host_.parent_path() / name;
    return f;
}

std::size_t MediaFile::read(void* buffer, std::size_t size) {
    if (fd_ < 0)
        return 0;
    // Retries when a signal interrupts the read; other errors return 0 like the end of the file,
    // told apart only through error().
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            error_ = errno;
            return 0;
        }
    }
}

std::size_t MediaFile::write(const void* buffer, std::size_t size) {
    if (fd_ < 0) {
        error_ = EBADF;
        return 0;
    }
    // Example: a write of 4096 bytes with 1000 bytes of room left writes at most 1000 bytes and
    // then reports ENOSPC.
    const std::size_t room = detail::roomOnDrive(drive_, size);
    std::size_t done = 0;
    // Loops over partial writes; a real error stops the loop with what was done so far.
    while (done < room) {
        const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, room - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done > 0)
        written_ = true;
    // ENOSPC is set only when the cap cut the write and all that was allowed went down; an error
    // set inside the loop is kept.
    if (room < size && done == room)
        error_ = ENOSPC;
    return done;
}

bool MediaFile::seek(std::uint64_t position) {
    if (fd_ < 0 || ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool MediaFile::osClose() {
    if (fd_ < 0)
        return true;
    bool ok = true;
    // Syncs only files that were written to, so files only read close without a sync. close is
    // tried even after a failed fsync, and fd_ is reset either way, so a second close returns
    // true.
    if (written_ && ::fsync(fd_) != 0) {
        error_ = errno;
        ok = false;
    }
    if (::close(fd_) != 0) {
        error_ = errno;
        ok = false;
    }
    fd_ = -1;
    return ok;
}

bool MediaFile::flush() {
    // Unlike osClose, syncs whether or not anything was written.
    if (fd_ < 0 || ::fsync(fd_) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    return true;
}

bool MediaFile::close() {
    return osClose();
}

// A failed close or rename removes the temporary file; on success the folder is synced so the new
// name itself reaches the medium. final_ is cleared either way so the destructor does not remove
// the committed file.
bool MediaFile::commit() {
    bool ok = osClose();
    std::error_code ec;
    if (ok) {
        fs::rename(host_, final_, ec);
        ok = !ec;
        if (!ok)
            error_ = ec.value();
    }
    if (!ok)
        fs::remove(host_, ec);
    else
        os::syncFolder(final_.parent_path());
    final_.clear();
    return ok;
}

// For a file not made by createBeside, only closes.
void MediaFile::discard() {
    osClose();
    if (!final_.empty()) {
        std::error_code ec;
        fs::remove(host_, ec);
        final_.clear();
    }
}

} // namespace dyx
