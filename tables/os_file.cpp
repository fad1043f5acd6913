/*
 * Wraps one file descriptor per open with positioned reads and writes, size, truncation, data sync
 * and byte-range locks; each failure is turned into an engine error that carries the file's name.
 * Reads and writes use pread and pwrite at explicit offsets and retry after EINTR, so no file
 * position is kept between calls. createFileWith builds a whole new file under a temporary name
 * and links it into place, falling back to creating it in place when linking fails for a reason
 * other than an existing file.
 */
#include "tables/os_file.h"

#include "tables/table_error.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace dyx::tables {

OsFile::~OsFile() {
    close();
}

// The moved-from object is left with -1, so its destructor does not close the descriptor now owned
// here.
OsFile::OsFile(OsFile&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

OsFile& OsFile::operator=(OsFile&& other) noexcept {
    // Without this check, moving onto itself would close the descriptor and then copy back the -1.
    if (this != &other) {
        close();
        fd_ = other.fd_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

void OsFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

OsFile OsFile::open(const std::filesystem::path& path, bool writable, int* err) {
    OsFile f;
    f.name_ = path.string();
    f.fd_ = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    // Nothing is raised here: the caller tests isOpen, and err is written only when it is not
    // null.
    if (f.fd_ < 0 && err)
        *err = errno;
    if (f.fd_ >= 0) {
        struct stat st {};
        // A folder opens read-only without complaint; it is no table.
        if (fstat(f.fd_, &st) == 0 && !S_ISREG(st.st_mode)) {
            // Any file that is not a regular file is closed here, not only folders, and each is
            // reported as EISDIR.
            f.close();
            if (err)
                *err = EISDIR;
        }
    }
    return f;
}

OsFile OsFile::createNew(const std::filesystem::path& path, int* err) {
    OsFile f;
    f.name_ = path.string();
    // O_EXCL makes the open fail when the path already exists, which is what lets createFileWith
    // refuse to replace a file.
    f.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f.fd_ < 0 && err)
        *err = errno;
    return f;
}

std::uint64_t OsFile::size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0)
        ioFailure(gencode::kRead, subcode::kRead, name_, "tamanho", errno);
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t OsFile::readAt(std::uint64_t offset, void* buf, std::size_t n) const {
    std::size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        // pread may return fewer bytes than asked; the loop resumes at offset + done until n bytes
        // are read or the file ends.
        const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ioFailure(gencode::kRead, subcode::kRead, name_, "ler", errno);
        }
        // Zero means end of file, and the short count is returned: asking 512 bytes of a 100-byte
        // file gives 100, which readExact reports as damage.
        if (r == 0)
            break;
        done += static_cast<std::size_t>(r);
    }
    return done;
}

void OsFile::readExact(std::uint64_t offset, void* buf, std::size_t n, const char* operation,
                       const char* what) const {
    if (readAt(offset, buf, n) != n)
        damaged(name_, operation, std::string(what) + " para lá do fim do ficheiro");
}

void OsFile::writeAt(std::uint64_t offset, const void* buf, std::size_t n, const char* operation) {
    std::size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < n) {
        // A partial write is continued from the first byte not yet written.
        const ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ioFailure(gencode::kWrite, subcode::kWrite, name_, operation, errno);
        }
        done += static_cast<std::size_t>(r);
    }
}

void OsFile::truncate(std::uint64_t size) {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
        ioFailure(gencode::kWrite, subcode::kWrite, name_, "truncar", errno);
}

void OsFile::syncData() {
    // EINVAL, which fdatasync gives for files that cannot be synced, is accepted instead of
    // failing.
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        ioFailure(gencode::kWrite, subcode::kWrite, name_, "gravar", errno);
}

bool OsFile::tryLock(std::uint64_t start, std::uint64_t length, os::LockKind kind) {
    const os::LockResult r = os::tryLockRange(fd_, start, length, kind);
    // Only an outright failure raises; a range held by someone else just gives false.
    if (r.kind == os::LockResult::Failed)
        ioFailure(gencode::kLock, subcode::kRead, name_, "bloquear", r.error);
    return r.taken();
}

void OsFile::lockWait(std::uint64_t start, std::uint64_t length, os::LockKind kind) {
    if (const os::LockResult r = os::lockRangeWait(fd_, start, length, kind); !r.taken())
        ioFailure(gencode::kLock, subcode::kRead, name_, "bloquear", r.error);
}

bool OsFile::lockWithin(std::uint64_t start, std::uint64_t length, os::LockKind kind,
                        std::chrono::milliseconds limit) {
    // A growing pause keeps a stuck holder from hanging us for good.
    LockPoll poll(limit, std::chrono::milliseconds(20));
    // do-while: the lock is tried at least once even with a zero limit.
    do {
        if (tryLock(start, length, kind))
            return true;
    } while (poll.again());
    return false;
}

void OsFile::unlock(std::uint64_t start, std::uint64_t length) {
    if (const os::LockResult r = os::unlockRange(fd_, start, length); !r.taken())
        ioFailure(gencode::kLock, subcode::kRead, name_, "desbloquear", r.error);
}

// Writes the bytes under a temporary name and links them into place, so nobody ever
// opens half a table, and a table someone else created meanwhile is never replaced.
void createFileWith(const std::filesystem::path& path, const std::string& data) {
    std::filesystem::path temp = path;
    // The process id in the name keeps two processes creating the same file from sharing one
    // temporary file.
    temp += ".tmp" + std::to_string(::getpid());
    int err = 0;
    {
        ::unlink(temp.c_str());
        OsFile f = OsFile::createNew(temp, &err);
        if (!f.isOpen())
            ioFailure(gencode::kCreate, subcode::kCreate, path.string(), "criar", err);
        try {
            // If writing or syncing fails, the temporary file is removed before rethrowing, so no
            // partial file stays behind.
            f.writeAt(0, data.data(), data.size(), "criar");
            f.syncData();
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    // link fails with EEXIST when the target already exists, so an existing file is never
    // replaced; after success only the target name remains.
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
        return;
    }
    err = errno;
    ::unlink(temp.c_str());
    // Any other link error falls through to creating the file in place.
    if (err == EEXIST)
        ioFailure(gencode::kCreate, subcode::kCreate, path.string(), "criar", err);
    // File systems without hard links: create in place, still refusing to replace.
    OsFile f = OsFile::createNew(path, &err);
    if (!f.isOpen())
        ioFailure(gencode::kCreate, subcode::kCreate, path.string(), "criar", err);
    f.writeAt(0, data.data(), data.size(), "criar");
    f.syncData();
}

} // namespace dyx::tables
