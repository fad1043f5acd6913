/*
 * Carries out the byte-range locks with the open-file-description commands of fcntl. Each call
 * builds one flock record from the range and kind, and the answer of fcntl becomes a LockResult.
 */
#include "os/file_lock.h"

#include <cerrno>
#include <fcntl.h>

namespace dyx::os {

namespace {

struct flock rangeOf(std::uint64_t start, std::uint64_t length, short type) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(start);
    // A length of 0 reaches from start to the end of the file, however far it grows.
    fl.l_len = static_cast<off_t>(length);
    fl.l_pid = 0; // the open-file-description commands refuse anything else
    return fl;
}

short typeOf(LockKind kind) {
    return kind == LockKind::Exclusive ? F_WRLCK : F_RDLCK;
}

} // namespace

LockResult tryLockRange(int fd, std::uint64_t start, std::uint64_t length, LockKind kind) {
    struct flock fl = rangeOf(start, length, typeOf(kind));
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0)
        return {};
    // The system may report a conflicting lock as either EAGAIN or EACCES, so both read as Held.
    if (errno == EAGAIN || errno == EACCES)
        return {LockResult::Held, errno};
    return {LockResult::Failed, errno};
}

LockResult lockRangeWait(int fd, std::uint64_t start, std::uint64_t length, LockKind kind) {
    struct flock fl = rangeOf(start, length, typeOf(kind));
    // A signal cuts the wait short with EINTR, and the wait then starts again, so only a real
    // refusal ends it as Failed.
    while (fcntl(fd, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR)
            return {LockResult::Failed, errno};
    }
    return {};
}

LockResult unlockRange(int fd, std::uint64_t start, std::uint64_t length) {
    struct flock fl = rangeOf(start, length, F_UNLCK);
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0)
        return {LockResult::Failed, errno};
    return {};
}

} // namespace dyx::os
