#pragma once

#include <filesystem>

namespace dyx {

// Pushing a file and a folder's entries to the disk, so that a rename that puts a new
// file in place (an archive, a profile, a copy on a removable disk) never lands before
// the file's bytes do, and the rename itself survives a crash.

/// Flushes the file's data to the disk; false when it cannot.
bool syncFile(const std::filesystem::path& file);
/// Flushes the folder's entries (a rename within it) to the disk; false when it cannot.
bool syncFolder(const std::filesystem::path& folder);

} // namespace dyx
