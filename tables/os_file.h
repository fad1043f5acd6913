#pragma once

#include "os/file_lock.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace dyx::tables {

/// Tries again with a growing pause (from 50 µs up to `longestPause`) until the limit:
/// the holders of our lock bytes keep them for one short update.
class LockPoll {
public:
    LockPoll(std::chrono::milliseconds limit, std::chrono::microseconds longestPause)
        : deadline_(std::chrono::steady_clock::now() + limit), longest_(longestPause) {}
    /// Pauses and gives true, or gives false once the limit is reached.
    bool again() {
        if (std::chrono::steady_clock::now() >= deadline_)
            return false;
        std::this_thread::sleep_for(pause_);
        pause_ = std::min(pause_ * 2, longest_);
        return true;
    }

private:
    std::chrono::steady_clock::time_point deadline_;
    std::chrono::microseconds longest_;
    std::chrono::microseconds pause_{50};
};

/// One open() of a table, memo or index file: its own open file description, so its
/// locks exclude every other open of the same file, in this process as in others.
/// Opened close-on-exec: a program we start must not keep our locks alive.
class OsFile {
public:
    OsFile() = default;
    ~OsFile();
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;

    /// Empty OsFile and *err = errno when the file cannot be opened.
    static OsFile open(const std::filesystem::path& path, bool writable, int* err);
    /// Creates a file that must not exist yet.
    static OsFile createNew(const std::filesystem::path& path, int* err);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    /// The name errors carry.
    const std::string& name() const { return name_; }

    std::uint64_t size() const;
    /// Reads up to n bytes; fewer only at the end of the file.
    std::size_t readAt(std::uint64_t offset, void* buf, std::size_t n) const;
    /// Reads exactly n bytes; a file that ends before them is damaged.
    void readExact(std::uint64_t offset, void* buf, std::size_t n, const char* operation,
                   const char* what) const;
    void writeAt(std::uint64_t offset, const void* buf, std::size_t n, const char* operation);
    void truncate(std::uint64_t size);
    void syncData();

    bool tryLock(std::uint64_t start, std::uint64_t length, os::LockKind kind);
    /// For ranges whose holders never wait while holding them (see file_lock.h).
    void lockWait(std::uint64_t start, std::uint64_t length, os::LockKind kind);
    /// Tries for up to `limit`; false when the range stayed taken.
    bool lockWithin(std::uint64_t start, std::uint64_t length, os::LockKind kind,
                    std::chrono::milliseconds limit);
    void unlock(std::uint64_t start, std::uint64_t length);

private:
    void close();

    int fd_ = -1;
    std::string name_;
};

/// Writes a new file whole: the bytes go to a temporary name and are linked into place,
/// so nobody ever opens half a file, and a file that someone created meanwhile is never
/// replaced (that is an error).
void createFileWith(const std::filesystem::path& path, const std::string& data);

} // namespace dyx::tables
