/*
 * Wraps POSIX calls into whole-file reads, flushed writes and renames that refuse a taken name.
 * Each turns a failure into a thrown FileFailure that carries errno. systemErrorNumber and
 * failureText then turn that errno into a Windows error number and the text shown to the user.
 */
#include "ostrel/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ostrel {

namespace {

// errno is read at the throw, so this must be called right after the failing call, before anything
// else can change errno.
[[noreturn]] void fail() {
    throw FileFailure{errno};
}

int openOrFail(const fs::path& path, int flags) {
    // O_CLOEXEC keeps the descriptor out of programs started through exec; when a file is created,
    // the process umask narrows 0666.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0)
        fail();
    return fd;
}

void closeOrFail(int fd) {
    if (::close(fd) != 0)
        fail();
}

// Closes a descriptor however its work ends; closeNow() reports a close that fails.
class Descriptor {
public:
    Descriptor(const fs::path& path, int flags) : fd_(openOrFail(path, flags)) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // fd_ is cleared before the close, so the destructor never closes the number a second time,
    // even when closeOrFail throws.
    void closeNow() {
        const int fd = fd_;
        fd_ = -1;
        closeOrFail(fd);
    }

private:
    int fd_;
};

bool nameTaken(const fs::path& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace

std::string readFile(const fs::path& path) {
    Descriptor fd(path, O_RDONLY);
    std::string bytes;
    char block[65536];
    for (;;) {
        // Reads in 64 KiB blocks until read returns 0; when a signal interrupts the call, it is
        // simply made again.
        const ssize_t n = ::read(fd.get(), block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail();
        if (n == 0)
            break;
        bytes.append(block, static_cast<size_t>(n));
    }
    fd.closeNow();
    return bytes;
}

void writeFileToDisk(const fs::path& path, const std::string& bytes) {
    Descriptor fd(path, O_WRONLY | O_CREAT | O_TRUNC);
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done until every byte is
        // written.
        const ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail();
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd.get()) != 0)
        fail();
    fd.closeNow();
}

// Errors from unlink are ignored, including a missing file.
void removeQuietly(const fs::path& path) {
    ::unlink(path.c_str());
}

void renameWithoutReplacing(const fs::path& from, const fs::path& to) {
    // With RENAME_NOREPLACE the kernel refuses with EEXIST when to already exists.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return;
    // Some file systems cannot refuse to replace in the kernel; check the name first there.
    if (errno != EINVAL && errno != ENOSYS)
        fail();
    if (nameTaken(to)) {
        errno = EEXIST;
        fail();
    }
    if (::rename(from.c_str(), to.c_str()) != 0)
        fail();
}

int systemErrorNumber(int error) {
    switch (error) {
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
        return 5;
    case ENOSPC:
    case EDQUOT:
        return 101;
    case EEXIST:
    case ENOTEMPTY:
        return 183; // ERROR_ALREADY_EXISTS: Windows will not rename onto a taken name
    case EIO:
        return 1117; // ERROR_IO_DEVICE
    default:
        return 0;
    }
}

// EACCES maps to 5 and gives "File access denied". EEXIST maps to 183, which has no text here, so
// it gives "I/O error 183". An errno with no mapping gives "I/O error" followed by the errno
// itself.
std::string failureText(int error) {
    const int systemError = systemErrorNumber(error);
    switch (systemError) {
    case 2:
        return "File not found";
    case 3:
        return "Invalid filename";
    case 4:
        return "Too many open files";
    case 5:
        return "File access denied";
    case 100:
        return "Read beyond end of file";
    case 101:
        return "Disk full";
    case 106:
        return "Invalid numeric input";
    case 0:
        return "I/O error " + std::to_string(error); // no Windows counterpart: the errno itself
    default:
        return "I/O error " + std::to_string(systemError);
    }
}

} // namespace ostrel
