#pragma once

#include <filesystem>

namespace dyx::zipsync {

// What the archive layer needs of the operating system beyond the standard library:
// pushing a file and a folder's entries to the disk, so that a rename that puts a new
// archive in place never lands before the archive's bytes do.

/// Flushes the file's data to the disk; false when it cannot.
bool syncFile(const std::filesystem::path& file);
/// Flushes the folder's entries (a rename within it) to the disk; false when it cannot.
bool syncFolder(const std::filesystem::path& folder);

} // namespace dyx::zipsync
