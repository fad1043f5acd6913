#pragma once

#include <cstdint>

namespace dyx::os {

/// Byte-range locks between processes that share table files.
///
/// The locks belong to the open file (what one open() returned), not to the process:
/// two descriptors opened separately exclude each other even inside one process, and
/// closing some other descriptor of the same file leaves them alone. That is how the
/// work areas of one program and the programs of other workstations see each other's
/// locks. Never mix these with flock(), lockf() or the process-wide record locks on the
/// same files: closing any descriptor would silently drop those.
enum class LockKind { Shared, Exclusive };

/// How a lock call went.
struct LockResult {
    enum Kind {
        Taken,  ///< the lock is ours (for an unlock: released)
        Held,   ///< another open file holds a conflicting lock
        Failed, ///< the system refused; `error` says why (ENOLCK: no locks on this file system)
    };
    Kind kind = Taken;
    int error = 0;
    bool taken() const { return kind == Taken; }
};

/// Takes the lock at once or not at all.
LockResult tryLockRange(int fd, std::uint64_t start, std::uint64_t length, LockKind kind);

/// Waits until the lock can be taken (Taken or Failed). Only for locks whose holders never
/// wait for anything while they hold them, so the wait is short and cannot deadlock.
LockResult lockRangeWait(int fd, std::uint64_t start, std::uint64_t length, LockKind kind);

/// Releases exactly the range that was locked (Taken or Failed).
LockResult unlockRange(int fd, std::uint64_t start, std::uint64_t length);

} // namespace dyx::os
