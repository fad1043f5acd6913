#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace dyx::os {

// Pushing a file and a folder's entries to the disk, so that a rename that puts a new
// file in place (an archive, a profile, a copy on a removable disk) never lands before
// the file's bytes do, and the rename itself survives a crash.

/// Flushes the file's data to the disk; false when it cannot.
bool syncFile(const std::filesystem::path& file);
/// Flushes the folder's entries (a rename within it) to the disk; false when it cannot.
bool syncFolder(const std::filesystem::path& folder);

/// Puts `bytes` in place of the file's contents in one step: they go to a new file beside
/// it (mode `mode`), reach the disk, and the new file is renamed over the old one, the
/// rename flushed too; so a crash leaves the old contents or the new ones, never a mix.
/// False when it cannot, the old file then staying as it was.
bool replaceFileWhole(const std::filesystem::path& target, std::string_view bytes, unsigned mode);

/// Asks the system to start writing the file's data to the disk without waiting for it.
void startWriteBack(int fd);

/// Asks the system to forget the file's cached pages (after it was flushed), so that the
/// next read of it comes from the medium itself; false when it cannot.
bool dropCachedPages(const std::filesystem::path& file);

/// The bytes that can still be written on the file system holding the path (or, when it
/// does not exist yet, the nearest folder above it); nothing when that cannot be told.
std::optional<std::uint64_t> availableBytes(const std::filesystem::path& path);

/// Replaces the answer of availableBytes() (none: ask the system), for the tests, which
/// need a disk without room and cannot mount one.
void setAvailableBytesProbe(std::function<std::optional<std::uint64_t>(const std::filesystem::path&)> probe);

} // namespace dyx::os
