#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace dyx {

/// A file of the media steps (removable-disk copies, floppy pieces, the transfer
/// archive), moved in small blocks. Paths are Windows paths.
///
/// Writes report how much really went to the file, as a full floppy does: a write
/// that returns fewer bytes than it was given means the medium is full (error ENOSPC)
/// or failing. Files written here are flushed to the disk when they are closed, so a
/// disk taken out after its question holds what we wrote.
class MediaFile {
public:
    MediaFile() = default;
    MediaFile(MediaFile&& other) noexcept;
    MediaFile& operator=(MediaFile&& other) noexcept;
    MediaFile(const MediaFile&) = delete;
    MediaFile& operator=(const MediaFile&) = delete;
    ~MediaFile();

    static MediaFile openRead(const std::string& winPath);
    /// Creates the file, or empties an existing one.
    static MediaFile create(const std::string& winPath);
    /// Opens for writing at the end, creating it when missing.
    static MediaFile openAppend(const std::string& winPath);
    /// Creates a new file under a hidden temporary name beside `winPath`; commit()
    /// puts it in place under that name, discard() removes it.
    static MediaFile createBeside(const std::string& winPath);

    bool isOpen() const { return fd_ >= 0; }
    /// Bytes read; 0 at the end of the file and on an error (see error()).
    std::size_t read(void* buffer, std::size_t size);
    /// Bytes written; fewer than `size` when the medium is full or failing.
    std::size_t write(const void* buffer, std::size_t size);
    bool seek(std::uint64_t position);
    /// The system's error code of the last operation that failed, 0 when none did.
    int error() const { return error_; }

    /// Flushes what was written to the medium, the file staying open; false when it cannot.
    bool flush();
    /// Flushes what was written and closes; false when either failed.
    bool close();
    /// Closes and renames a file of createBeside() to its name; false (and the
    /// temporary file removed) when that fails.
    bool commit();
    /// Closes and removes a file of createBeside().
    void discard();
    /// Where the file is on this machine (for createBeside(): under its temporary name).
    const std::filesystem::path& hostPath() const { return host_; }

private:
    int fd_ = -1;
    int error_ = 0;
    bool written_ = false;
    char drive_ = '\0';
    std::filesystem::path host_;
    std::filesystem::path final_; ///< for createBeside(): the name to commit to
    static MediaFile openHost(const std::string& winPath, int mode);
    bool osClose();
};

/// The size of a file, nothing when it does not exist.
std::optional<std::uint64_t> mediaFileSize(const std::string& winPath);
bool mediaFileExists(const std::string& winPath);
/// Removes a file; false when it could not.
bool removeMediaFile(const std::string& winPath);
/// Removes what killed runs left in a folder: the archives and copies they were still
/// writing under their temporary names (never any other file).
void removeWritingLeftovers(const std::string& winFolder);

/// Reads a copy back from its medium, its cached pages dropped first so that the bytes
/// come from the medium itself, and compares it with `length` bytes of the source from
/// `offset`: true when it holds exactly those bytes.
bool readsBackAs(const std::filesystem::path& copy, const std::string& sourceWinPath, std::uint64_t offset,
                 std::uint64_t length);

/// Installs a hook that sees every copy just before it is read back (none: nothing is
/// called). For the tests, which damage a copy the way a failing medium would.
void setReadBackHook(std::function<void(const std::filesystem::path& copy)> hook);

/// Caps the bytes a drive holds, as a floppy or a small removable disk does: writes to
/// its files stop short (error ENOSPC) once the files below the drive's folder add up
/// to the cap, and deleting files makes room again. No drive has a cap unless one is
/// set; the tests set one to fill "floppies" that are folders.
void setMediaCapacity(char letter, std::optional<std::uint64_t> bytes);
std::optional<std::uint64_t> mediaCapacity(char letter);

namespace detail {
/// How many of `size` bytes still fit on the drive.
std::size_t roomOnDrive(char drive, std::size_t size);
/// The drive a Windows path lies on ('\0' when none).
char driveOfWinPath(const std::string& winPath);
} // namespace detail

} // namespace dyx
